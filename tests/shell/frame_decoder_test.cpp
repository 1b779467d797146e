// Decoding the holders on worker threads: every frame handed over once in the window's format,
// and a stream that does not decode reported with its holder's name and the decoder's reason.
#include "x11/frame_decoder.hpp"

#include <gtest/gtest.h>

#include <set>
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

TEST(FrameDecoder, HandsOverEveryHolderOnceInTheWindowsFormat) {
  const auto holders = FrameHolders();
  std::vector<std::uint8_t> storage(FrameDecoder::StorageSize(holders));
  ASSERT_EQ(storage.size(), 24u * 512u * 384u * 4u);
  FrameDecoder decoder(holders, storage, 4);
  const PixelFormat format = Depth16();
  decoder.SetFormat(format);
  std::set<std::string> names;
  int with_icon = 0;
  while (const auto frame = decoder.Take()) {
    SCOPED_TRACE(frame->holder_name);
    names.insert(frame->holder_name);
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
      std::vector<std::uint8_t> storage(FrameDecoder::StorageSize(holders));
      FrameDecoder decoder(holders, storage, 2);
      decoder.SetFormat(Depth16());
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
