// Packing 8-bit colours and decoded rows into the pixel formats of the visuals the viewer accepts.
#include "shell/x11/pixel_format.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvinade::x11 {
namespace {

// The two sizes are separate on purpose: depth counts the bits that carry colour, bpp the bits a
// pixel occupies, so the 24 and 30 bit formats below both store 32.
PixelFormat Format(std::uint8_t depth, std::uint8_t bpp, std::uint32_t r, std::uint32_t g,
                   std::uint32_t b, bool msb_first = false) {
  PixelFormat f;
  f.depth = depth;
  f.bits_per_pixel = bpp;
  f.red_mask = r;
  f.green_mask = g;
  f.blue_mask = b;
  f.msb_first = msb_first;
  return f;
}

const PixelFormat k565 = Format(16, 16, 0xF800, 0x07E0, 0x001F);
const PixelFormat k888 = Format(24, 32, 0xFF0000, 0xFF00, 0xFF);
const PixelFormat k101010 = Format(30, 32, 0x3FF00000, 0xFFC00, 0x3FF);
const PixelFormat kBgr888 = Format(24, 32, 0xFF, 0xFF00, 0xFF0000);

// Narrow channels drop the low bits of a colour. In 5-6-5, {8, 4, 8} leaves 1 in each channel, so
// the pixel is 0x0800 + 0x0020 + 0x0001 = 0x0821. Ten-bit channels widen instead: 128 becomes 128
// * 4 + (128 >> 6) = 514, which is 0x202.
TEST(PixelFormat, PacksEachChannelToItsMasksWidth) {
  const struct {
    const PixelFormat* format;
    layout::Rgb colour;
    std::uint32_t pixel;
  } cases[] = {
      {&k565, {255, 255, 255}, 0xFFFF},
      {&k565, {255, 0, 0}, 0xF800},
      {&k565, {0, 255, 0}, 0x07E0},
      {&k565, {7, 3, 7}, 0x0000},  // below one step of 5 and 6 bits
      {&k565, {8, 4, 8}, 0x0821},
      {&k888, {0x12, 0x34, 0x56}, 0x123456},
      {&kBgr888, {0x12, 0x34, 0x56}, 0x563412},
      // Ten bits: the eight bits repeated into the low two, so 255 is full scale.
      {&k101010, {255, 0, 0}, 0x3FF00000},
      {&k101010, {128, 1, 0}, (0x202u << 20) | (0x004u << 10)},
      {&k101010, {0x40, 0xC0, 0xFF}, (0x101u << 20) | (0x303u << 10) | 0x3FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "depth " << int{c.format->depth} << " colour " << int{c.colour.r} << ","
                 << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(c.format->Pack(c.colour), c.pixel);
  }
  // The answer is yes only where the decoder's B, G, R, X bytes already are the server's pixel.
  // Swapped masks, most significant byte first and ten-bit channels each rule that out.
  EXPECT_TRUE(k888.IsBgrx());
  EXPECT_FALSE(kBgr888.IsBgrx());
  EXPECT_FALSE(Format(24, 32, 0xFF0000, 0xFF00, 0xFF, true).IsBgrx());
  EXPECT_FALSE(k101010.IsBgrx());
}

TEST(PixelFormat, ConvertsDecodedRowsInPlaceInTheServersByteOrder) {
  // Two rows of three pixels as the decoder writes them: B, G, R, X.
  const std::vector<std::uint8_t> bgrx = {
      0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0,
      0x56, 0x34, 0x12, 0, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0x00, 0,
  };
  // The first pixel of the second row, 0x123456, shows packing and byte order together. In 5-6-5
  // it is (2 << 11) | (13 << 5) | 10 = 0x11AA, stored as AA 11, or as 11 AA with msb_first.
  const struct {
    PixelFormat format;
    std::vector<std::uint8_t> out;
  } cases[] = {
      // 16 bits per pixel, rows padded to 32 bits: 3 pixels take 8 bytes.
      {k565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 0xAA, 0x11, 0xFF, 0xFF, 0x00, 0x00, 0, 0}},
      {Format(16, 16, 0xF800, 0x07E0, 0x001F, true),
       {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0, 0, 0x11, 0xAA, 0xFF, 0xFF, 0x00, 0x00, 0, 0}},
      {k101010, {0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00, 0xFF, 0x03, 0x00, 0x00,
                 0x59, 0x41, 0x83, 0x04, 0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.format.depth});
    // The conversion overwrites its input, so each case needs its own copy.
    std::vector<std::uint8_t> pixels = bgrx;
    ConvertBgrxRows(pixels, 3, 2, 12, c.format);
    // An assertion, because the loops below index the expected bytes by this stride.
    ASSERT_EQ(c.format.Stride(3) * 2, static_cast<int>(c.out.size()));
    for (std::size_t row = 0; row < 2; ++row) {
      const std::size_t stride = static_cast<std::size_t>(c.format.Stride(3));
      // At 16 bits this is 6 of a row's 8 bytes; the padding is not compared.
      const std::size_t used = 3u * c.format.bits_per_pixel / 8u;
      for (std::size_t i = 0; i < used; ++i) {
        EXPECT_EQ(pixels[row * stride + i], c.out[row * stride + i])
            << "row " << row << " byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace orvinade::x11
