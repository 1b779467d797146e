// Decoding the holders on worker threads: every frame stored and handed over once in the window's
// format, and a stream that does not decode, or a store that fails, reported as the failure.
#include "x11/frame_decoder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frames/frame_holders.hpp"
#include "frames/frame_streams.hpp"
#include "frames/jpeg_decoder.hpp"

namespace orvinade::x11 {
namespace {

PixelFormat Depth16() {
  PixelFormat f;
  f.depth = 16;
  f.bits_per_pixel = 16;
  f.red_mask = 0xF800;
  f.green_mask = 0x07E0;
  f.blue_mask = 0x001F;
  return f;
}

// A store that keeps a copy of each frame, as the toolkit does without shared memory, and counts
// its calls per holder.
struct KeepingStore {
  explicit KeepingStore(std::size_t holders) : copies(holders), calls(holders) {}
  FrameStore Store() {
    return [this](std::size_t index, std::span<const std::uint8_t> pixels) {
      ++calls.at(index);
      copies.at(index).assign(pixels.begin(), pixels.end());
      return std::span<const std::uint8_t>(copies.at(index));
    };
  }
  std::vector<std::vector<std::uint8_t>> copies;
  std::vector<std::atomic<int>> calls;
};

TEST(FrameDecoder, StoresAndHandsOverEveryHolderOnceInTheWindowsFormat) {
  const auto holders = FrameHolders();
  KeepingStore store(holders.size());
  const PixelFormat format = Depth16();
  FrameDecoder decoder(holders, format, store.Store(), 4);
  std::set<std::string> names;
  int with_icon = 0;
  while (const auto frame = decoder.Take()) {
    SCOPED_TRACE(frame->holder_name);
    names.insert(frame->holder_name);
    ASSERT_EQ(holders[frame->index].name, frame->holder_name);
    // What the main thread gets is what the store kept, not the worker's reused memory.
    EXPECT_EQ(frame->pixels.data(), store.copies[frame->index].data());
    ASSERT_EQ(frame->width, 512);
    ASSERT_EQ(frame->height, 384);
    ASSERT_EQ(frame->pixels.size(), 1024u * 384u);
    const int index = std::stoi(frame->holder_name.substr(5)) - 1;
    const RgbImage rgb = DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(index)]);
    for (const auto& [x, y] : {std::pair{0, 0}, {200, 150}, {300, 200}, {511, 383}}) {
      const std::uint8_t* p = rgb.At(x, y);
      const std::size_t at = static_cast<std::size_t>(y) * 1024u + static_cast<std::size_t>(x) * 2u;
      const std::uint32_t value = static_cast<std::uint32_t>(frame->pixels[at]) |
                                  static_cast<std::uint32_t>(frame->pixels[at + 1]) << 8;
      EXPECT_EQ(value, format.Pack({p[0], p[1], p[2]})) << x << ", " << y;
    }
    if (!frame->icon.empty()) {
      ++with_icon;
      EXPECT_EQ(frame->holder_name, "Image1");
      EXPECT_EQ(frame->icon.size(), static_cast<std::size_t>(kIconSize * kIconSize));
    }
  }
  decoder.Join();
  EXPECT_EQ(names.size(), 24u);
  EXPECT_EQ(with_icon, 1);
  for (const auto& calls : store.calls) EXPECT_EQ(calls, 1);
}

TEST(FrameDecoder, AFailingStoreIsTheFailureTakeRethrows) {
  const auto holders = FrameHolders();
  FrameDecoder decoder(
      holders, Depth16(),
      [](std::size_t, std::span<const std::uint8_t>) -> std::span<const std::uint8_t> {
        throw std::runtime_error(
            "cannot write a frame into shared memory: No space left on device");
      },
      3);
  try {
    while (decoder.Take()) {
    }
    ADD_FAILURE() << "every frame was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot write a frame into shared memory: No space left on device");
  }
}

TEST(FrameDecoder, AStreamThatDoesNotDecodeNamesItsHolderAndTheReason) {
  const auto good = kFrameStreams[3];
  static const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'};
  // The header is whole, the picture behind it is cut short.
  static const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 2000);
  for (const auto* stream : {&garbage, &cut}) {
    SCOPED_TRACE(stream->size());
    const std::vector<FrameHolder> holders = {{"Image1", kFrameStreams[0]}, {"Image5", *stream}};
    try {
      KeepingStore store(holders.size());
      FrameDecoder decoder(holders, Depth16(), store.Store(), 2);
      while (decoder.Take()) {
      }
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      const std::string prefix = "cannot decode frame holder Image5: ";
      EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
      EXPECT_GT(what.size(), prefix.size() + 5) << what;
    }
  }
}

}  // namespace
}  // namespace orvinade::x11
