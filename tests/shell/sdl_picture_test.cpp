// Decoding a holder's stream into a surface of whatever format the window's framebuffer has.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frames/frame_streams.hpp"
#include "frames/jpeg_decoder.hpp"
#include "shell/sdl_picture.hpp"

namespace orvinade {
namespace {

// Reads a pixel as the number SDL's format functions expect. The row step is the pitch, which can
// be larger than width times pixel size. Values of two and four bytes are copied with memcpy,
// which keeps the read free of alignment and aliasing rules.
Uint32 PixelAt(const SDL_Surface& surface, int x, int y) {
  const int bytes = surface.format->BytesPerPixel;
  const auto* at = static_cast<const Uint8*>(surface.pixels) +
                   static_cast<std::ptrdiff_t>(y) * surface.pitch +
                   static_cast<std::ptrdiff_t>(x) * bytes;
  switch (bytes) {
    case 2: {
      Uint16 value = 0;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    // No integer type has three bytes, so the value is put together by hand in the machine's byte
    // order: on a little-endian one the bytes 56 34 12 give 0x123456.
    case 3:
      return SDL_BYTEORDER == SDL_LIL_ENDIAN ? at[0] | at[1] << 8 | at[2] << 16
                                             : at[2] | at[1] << 8 | at[0] << 16;
    default: {
      Uint32 value = 0;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
  }
}

// The reference is the same stream decoded to plain RGB, so the test compares colours pixel by
// pixel and does not depend on how a format lays out its bytes.
TEST(HolderPicture, DecodesIntoEveryWindowFormatWithTheDecodersOwnColours) {
  const auto stream = kFrameStreams[0];
  const RgbImage expected = DecodeJpegRgb(stream);
  const Uint32 formats[] = {
      SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_XBGR8888, SDL_PIXELFORMAT_RGBX8888,
      SDL_PIXELFORMAT_BGRX8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888,
      SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB24,
      SDL_PIXELFORMAT_BGR24,    SDL_PIXELFORMAT_RGB565,   SDL_PIXELFORMAT_BGR555,
  };
  for (const Uint32 format : formats) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const auto picture = DecodeHolderPicture("Image1", stream, format);
    const SDL_Surface& surface = *picture->Surface();
    ASSERT_EQ(surface.format->format, format);
    ASSERT_EQ(surface.w, expected.width);
    ASSERT_EQ(surface.h, expected.height);
    // Starts with a mode other than the expected one, so the check below passes only on what SDL
    // reports.
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    ASSERT_EQ(SDL_GetSurfaceBlendMode(picture->Surface(), &blend), 0);
    EXPECT_EQ(blend, SDL_BLENDMODE_NONE);  // copied onto the window, never blended
    // Rloss is the number of bits red loses against eight. Formats that lose none must match the
    // decoder exactly; 565 and 555 take the rounding path below.
    bool full_depth = surface.format->BitsPerPixel >= 24 && surface.format->Rloss == 0;
    for (int y = 0; y < surface.h; ++y) {
      for (int x = 0; x < surface.w; ++x) {
        const std::uint8_t* rgb = expected.At(x, y);
        Uint8 want[3] = {rgb[0], rgb[1], rgb[2]};
        // The expected colour makes the same trip through the format: red 7 has nothing left in
        // five bits and comes back as 0, so 0 is wanted.
        if (!full_depth) {
          // Fewer bits per channel: what the format can hold of the decoder's colour.
          SDL_GetRGB(SDL_MapRGB(surface.format, rgb[0], rgb[1], rgb[2]), surface.format, &want[0],
                     &want[1], &want[2]);
        }
        Uint8 r = 0, g = 0, b = 0, a = 0;
        // Formats without an alpha channel read as alpha 255. For those that have one, such as
        // ARGB8888, the check demands that the decoder's fourth byte was really filled as opaque.
        SDL_GetRGBA(PixelAt(surface, x, y), surface.format, &r, &g, &b, &a);
        ASSERT_TRUE(r == want[0] && g == want[1] && b == want[2] && a == 255)
            << "pixel (" << x << ", " << y << ") is " << int{r} << "," << int{g} << "," << int{b}
            << "," << int{a} << " instead of " << int{want[0]} << "," << int{want[1]} << ","
            << int{want[2]} << ",255";
      }
    }
  }
}

// Three ways to fail: bytes that are no JPEG at all, a stream cut after 300 bytes, and no bytes.
// Each must throw, not return a partly filled picture, and the message must name the holder that
// was passed in.
TEST(HolderPicture, AStreamThatDoesNotDecodeNamesItsHolderAndTheReason) {
  const auto good = kFrameStreams[3];
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
  const std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 300);
  const std::vector<std::uint8_t> empty;
  for (const auto& stream : {garbage, header_only, empty}) {
    SCOPED_TRACE(stream.size());
    try {
      DecodeHolderPicture("Image5", stream, SDL_PIXELFORMAT_XRGB8888);
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      const std::string prefix = "cannot decode frame holder Image5: ";
      EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
      // Asks for more than five characters after the prefix, so a bare prefix is not enough, while
      // the decoder's wording stays open.
      EXPECT_GT(what.size(), prefix.size() + 5) << what;  // the decoder's reason follows
    }
  }
}

// The 256 rows are centred in a height of 384, which leaves (384 - 256) / 2 = 64 above them. Icon
// pixel (63, 63) therefore covers columns 252 to 255 and rows 316 to 319, still inside the left
// view.
TEST(HolderPicture, IconIsTheMiddleSquareOfTheLeftViewScaledDown) {
  const auto picture = DecodeHolderPicture("Image1", kFrameStreams[0], SDL_PIXELFORMAT_XRGB8888);
  const SDL_Surface& frame = *picture->Surface();
  const UniqueSurface icon = IconFromFrame(*picture, 64);
  ASSERT_EQ(icon->w, 64);
  ASSERT_EQ(icon->h, 64);
  // The square is the left view's 256 x 256 middle, rows 64 to 319: each icon pixel stands for
  // a 4 x 4 block of it and takes the colour of one of the block's pixels.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(PixelAt(*icon, x, y), icon->format, &r, &g, &b, &a);
      ASSERT_EQ(a, 255) << x << ", " << y;
      // Any of the 16 pixels will do, so the scaler may sample wherever it likes within the block.
      // An averaged colour that occurs in none of them would fail.
      bool found = false;
      for (int dy = 0; dy < 4 && !found; ++dy) {
        for (int dx = 0; dx < 4 && !found; ++dx) {
          Uint8 fr, fg, fb;
          SDL_GetRGB(PixelAt(frame, 4 * x + dx, 64 + 4 * y + dy), frame.format, &fr, &fg, &fb);
          found = fr == r && fg == g && fb == b;
        }
      }
      ASSERT_TRUE(found) << "icon pixel (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
}  // namespace orvinade
