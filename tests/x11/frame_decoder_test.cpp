// Decoding a holder for the X11 window band by band: every pixel of every frame in the window's
// format, the icon from frame 0 alone and its means, and a stream that does not decode named for
// its holder.
#include "x11/frame_decoder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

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

PixelFormat Bgrx24() {
  PixelFormat f;
  f.depth = 24;
  f.bits_per_pixel = 32;
  f.red_mask = 0xFF0000;
  f.green_mask = 0x00FF00;
  f.blue_mask = 0x0000FF;
  return f;
}

std::vector<std::uint8_t> FileBytes(const desktop::FrameFile& file) {
  std::vector<std::uint8_t> bytes(file.size());
  EXPECT_EQ(pread(file.fd(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// Every pixel of every frame, in a 16-bit format that is converted band by band and in the
// common one that is not, in a file and in client memory, against TurboJPEG's decode of the
// whole picture.
TEST(DecodeHolder, EveryPixelOfEveryHolderComesInTheWindowsFormat) {
  for (const PixelFormat& format : {Depth16(), Bgrx24()}) {
    const std::array<std::uint8_t, 8> colour = format.ColourBytes();
    const auto bytes = static_cast<std::size_t>(format.bits_per_pixel / 8);
    for (const bool into_file : {true, false}) {
      for (const FrameHolder& holder : FrameHolders()) {
        SCOPED_TRACE(std::string(holder.name) + ", depth " + std::to_string(format.depth) +
                     (into_file ? ", in a file" : ", kept"));
        std::vector<std::uint8_t> scratch(ScratchBytes(holder), 0xA5);
        const bool frame_zero = holder.name == HolderNameOfFrame(0);
        const DecodedFrame frame = DecodeHolder(holder, format, frame_zero, into_file, scratch);
        EXPECT_EQ(frame.holder_name, holder.name);
        ASSERT_EQ(frame.width, 512);
        ASSERT_EQ(frame.height, 384);
        const std::vector<std::uint8_t> pixels = into_file ? FileBytes(frame.file) : frame.kept;
        EXPECT_EQ(frame.file.fd() >= 0, into_file);
        ASSERT_EQ(pixels.size(), 512u * bytes * 384u);
        const int index = std::stoi(std::string(holder.name.substr(5))) - 1;
        const RgbImage rgb = DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(index)]);
        for (int y = 0; y < 384; ++y) {
          for (int x = 0; x < 512; ++x) {
            const std::uint8_t* p = rgb.At(x, y);
            const std::uint32_t want = format.Pack({p[0], p[1], p[2]});
            const std::size_t at =
                (static_cast<std::size_t>(y) * 512u + static_cast<std::size_t>(x)) * bytes;
            for (std::size_t i = 0; i < bytes; ++i) {
              const auto want_byte = static_cast<std::uint8_t>(want >> (8 * i));
              ASSERT_EQ(pixels[at + i] & colour[(at + i) % 8], want_byte & colour[(at + i) % 8])
                  << "pixel (" << x << ", " << y << ")";
            }
          }
        }
        EXPECT_EQ(frame.icon.size(),
                  frame_zero ? static_cast<std::size_t>(kIconSize * kIconSize) : 0u);
      }
    }
  }
  EXPECT_EQ(FrameBytes(FrameHolders(), Depth16()), 1024u * 384u);
}

// An 8 × 6 picture's icon of 2 × 2: the middle 4 × 4 square of its left half starts at row 1,
// and each icon pixel is the mean of a 2 × 2 block, whichever bands the rows come in.
TEST(IconBuilder, EachIconPixelIsTheMeanOfItsBlockWhateverTheBands) {
  std::vector<std::uint8_t> bgrx(std::size_t{8} * 6 * 4);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * 8 + static_cast<std::size_t>(x)) * 4];
      p[0] = static_cast<std::uint8_t>(10 * x);     // blue
      p[1] = static_cast<std::uint8_t>(20 * y);     // green
      p[2] = static_cast<std::uint8_t>(x + 8 * y);  // red
      p[3] = 0x55;
    }
  }
  // Block (0, 0) is rows 1-2, columns 0-1: blue (0 + 10 + 0 + 10) / 4 = 5, green (20 + 20 + 40 +
  // 40) / 4 = 30, red (8 + 9 + 16 + 17) / 4 = 12. Block (1, 1) is rows 3-4, columns 2-3: blue 25,
  // green 70, red (26 + 27 + 34 + 35) / 4 = 30.
  const std::vector<std::uint32_t> want = {0xFF0C1E05u, 0xFF0E1E19u, 0xFF1C4605u, 0xFF1E4619u};
  for (const int band : {6, 1, 2, 4}) {
    SCOPED_TRACE(std::to_string(band) + " rows at a time");
    IconBuilder icon(8, 6, 2);
    for (int top = 0; top < 6; top += band) {
      icon.Add(top, std::min(band, 6 - top), &bgrx[static_cast<std::size_t>(top) * 8 * 4], 8 * 4);
    }
    EXPECT_EQ(icon.Take(), want);
  }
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
      std::vector<std::uint8_t> scratch(ScratchBytes(FrameHolders()[0]));
      DecodeHolder(holder, Depth16(), false, false, scratch);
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
