// Decoding a holder for the X11 window: every frame in the window's format, the icon from frame 0
// alone, and a stream that does not decode named for its holder.
#include "x11/frame_decoder.hpp"

#include <gtest/gtest.h>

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

TEST(DecodeHolder, EveryHolderComesInTheWindowsFormatWithTheIconFromFrameZero) {
  const PixelFormat format = Depth16();
  for (const FrameHolder& holder : FrameHolders()) {
    SCOPED_TRACE(holder.name);
    std::vector<std::uint8_t> scratch(ScratchBytes(holder), 0xA5);
    const bool frame_zero = holder.name == HolderNameOfFrame(0);
    const DecodedFrame frame = DecodeHolder(holder, format, frame_zero, scratch);
    EXPECT_EQ(frame.holder_name, holder.name);
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(frame.height, 384);
    ASSERT_EQ(frame.pixels.size(), 1024u * 384u);
    // The rows lie in the scratch memory, converted where they were decoded.
    EXPECT_EQ(frame.pixels.data(), scratch.data());
    const int index = std::stoi(std::string(holder.name.substr(5))) - 1;
    const RgbImage rgb = DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(index)]);
    for (const auto& [x, y] : {std::pair{0, 0}, {200, 150}, {300, 200}, {511, 383}}) {
      const std::uint8_t* p = rgb.At(x, y);
      const std::size_t at = static_cast<std::size_t>(y) * 1024u + static_cast<std::size_t>(x) * 2u;
      const std::uint32_t value = static_cast<std::uint32_t>(frame.pixels[at]) |
                                  static_cast<std::uint32_t>(frame.pixels[at + 1]) << 8;
      EXPECT_EQ(value, format.Pack({p[0], p[1], p[2]})) << x << ", " << y;
    }
    EXPECT_EQ(frame.icon.size(), frame_zero ? static_cast<std::size_t>(kIconSize * kIconSize) : 0u);
  }
  EXPECT_EQ(FrameBytes(FrameHolders(), format), 1024u * 384u);
}

TEST(DecodeHolder, AStreamThatDoesNotDecodeNamesItsHolderAndTheReason) {
  const auto good = kFrameStreams[3];
  static const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'};
  // The header is whole, the picture behind it is cut short.
  static const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 2000);
  for (const auto* stream : {&garbage, &cut}) {
    SCOPED_TRACE(stream->size());
    const FrameHolder holder{"Image5", *stream};
    try {
      std::vector<std::uint8_t> scratch(512 * 384 * 4);
      DecodeHolder(holder, Depth16(), false, scratch);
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
