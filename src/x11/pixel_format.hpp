// How the window's TrueColor visual (depth 15, 16, 24 or 30) stores a pixel, the choice of that
// visual, and the packing of colours and decoded rows into its form.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <span>

#include "toolkit/window_layout.hpp"

namespace orvinade::x11 {

struct PixelFormat {
  std::uint8_t depth = 0;
  std::uint8_t bits_per_pixel = 0;  // 16 or 32
  std::uint8_t scanline_pad = 32;
  std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
  bool msb_first = false;  // the server's image byte order

  // Bytes of one row of `width` pixels, padded as the server expects.
  int Stride(int width) const;
  // The pixel value of an 8-bit colour: each channel scaled to its mask's width.
  std::uint32_t Pack(layout::Rgb colour) const;
  // True when rows decoded as B, G, R, X bytes are already this format (depth 24 on a
  // least-significant-byte-first server, the common case).
  bool IsBgrx() const;
  // The colour bits of eight bytes of rows, as they lie in memory: eight bytes whose AND with
  // these is zero hold black pixels only, whatever their padding bits hold.
  std::array<std::uint8_t, 8> ColourBytes() const;
};

// The visual chosen on a screen, with the format of its pixels.
struct VisualChoice {
  xcb_visualid_t visual = 0;
  bool is_root_visual = false;  // otherwise the window needs a colormap of its own
  PixelFormat format;
};

// The screen's own visual when it is TrueColor of depth 15, 16, 24 or 30, else the deepest such
// visual the screen offers. Throws XFailure naming the screen's visual when there is none.
VisualChoice ChooseVisual(const xcb_setup_t& setup, const xcb_screen_t& screen);

// Rewrites rows decoded as B, G, R, X bytes into `format`, in place: `height` rows of `width`
// pixels, `source_stride` bytes apart on the way in and format.Stride(width) on the way out.
void ConvertBgrxRows(std::span<std::uint8_t> pixels, int width, int height, int source_stride,
                     const PixelFormat& format);

}  // namespace orvinade::x11
