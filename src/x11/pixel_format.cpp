/*
 * Picks the visual for the window and turns 8-bit colours into its pixel values. ChooseVisual
 * records the channel masks, pixel size and byte order in a PixelFormat, and everything else works
 * from those fields. Single colours and whole decoded rows go through the same Place, so a colour
 * packed for a fill matches the same colour in a converted picture.
 */
#include "x11/pixel_format.hpp"

#include <array>
#include <bit>
#include <string>

#include "x11/connection.hpp"

namespace orvinade::x11 {
namespace {

// An 8-bit channel value widened or narrowed to `bits`, the way a full-range ramp maps.
std::uint32_t Scale(std::uint8_t value, int bits) {
  // Narrowing drops the low bits: 200 in 5 bits is 200 >> 3 = 25. Widening 255 to 10 bits gives
  // 1020 | 3 = 1023, where a shift alone would stop at 1020. The shifts hold for up to 16 bits.
  if (bits <= 8) return static_cast<std::uint32_t>(value) >> (8 - bits);
  // Repeat the high bits into the new low ones, so that 255 becomes all ones.
  const std::uint32_t wide = static_cast<std::uint32_t>(value) << (bits - 8);
  return wide | (static_cast<std::uint32_t>(value) >> (16 - bits));
}

// Expects the mask's bits to be contiguous. With mask 0x07E0, 200 becomes 50 in 6 bits, then 50 <<
// 5 = 0x0640.
std::uint32_t Place(std::uint8_t value, std::uint32_t mask) {
  // An empty mask would give a shift of 32, which is undefined for a 32-bit value.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return (Scale(value, bits) << shift) & mask;
}

const char* ClassName(std::uint8_t visual_class) {
  switch (visual_class) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
      return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
      return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
      return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
      return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
      return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
      return "DirectColor";
    default:
      return "unknown";
  }
}

// Depth 32 is left out, so a visual with an alpha channel is not chosen.
bool Supported(std::uint8_t depth, const xcb_visualtype_t& visual) {
  return visual._class == XCB_VISUAL_CLASS_TRUE_COLOR &&
         (depth == 15 || depth == 16 || depth == 24 || depth == 30);
}

// The pixmap format the server uses for images of `depth`, if it stores them in 16 or 32 bits.
bool FindPixmapFormat(const xcb_setup_t& setup, std::uint8_t depth, PixelFormat& format) {
  for (auto it = xcb_setup_pixmap_formats_iterator(&setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth != depth) continue;
    // Pixels packed into 3 bytes are refused too, even when the depth itself is supported. The
    // first entry for the depth decides.
    if (it.data->bits_per_pixel != 16 && it.data->bits_per_pixel != 32) return false;
    format.bits_per_pixel = it.data->bits_per_pixel;
    format.scanline_pad = it.data->scanline_pad;
    return true;
  }
  return false;
}

// Leaves `choice` untouched when it returns false.
bool Fill(const xcb_setup_t& setup, std::uint8_t depth, const xcb_visualtype_t& visual,
          bool is_root, VisualChoice& choice) {
  PixelFormat format;
  format.depth = depth;
  format.red_mask = visual.red_mask;
  format.green_mask = visual.green_mask;
  format.blue_mask = visual.blue_mask;
  format.msb_first = setup.image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  if (!FindPixmapFormat(setup, depth, format)) return false;
  choice = {visual.visual_id, is_root, format};
  return true;
}

}  // namespace

int PixelFormat::Stride(int width) const {
  // A pad of 0 would divide by zero below, so it counts as 32.
  const int pad = scanline_pad > 0 ? scanline_pad : 32;
  const int bits = width * bits_per_pixel;
  // Rounds up to whole pad units: 3 pixels of 16 bits are 48 bits, which a pad of 32 makes 64, or
  // 8 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

std::uint32_t PixelFormat::Pack(layout::Rgb colour) const {
  return Place(colour.r, red_mask) | Place(colour.g, green_mask) | Place(colour.b, blue_mask);
}

bool PixelFormat::IsBgrx() const {
  return bits_per_pixel == 32 && !msb_first && red_mask == 0xFF0000 && green_mask == 0xFF00 &&
         blue_mask == 0xFF;
}

// Eight bytes hold a whole number of pixels, four of 16 bits or two of 32, so the pattern fits any
// run of eight that starts on a pixel. For BGRX it is FF FF FF 00 twice. The format must be filled
// in: a pixel size of 0 would divide by zero.
std::array<std::uint8_t, 8> PixelFormat::ColourBytes() const {
  const std::uint32_t colour = red_mask | green_mask | blue_mask;
  const auto bytes = static_cast<std::size_t>(bits_per_pixel / 8);
  std::array<std::uint8_t, 8> pattern{};
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::size_t in_pixel = i % bytes;
    const std::size_t shift = msb_first ? 8 * (bytes - 1 - in_pixel) : 8 * in_pixel;
    pattern[i] = static_cast<std::uint8_t>(colour >> shift);
  }
  return pattern;
}

VisualChoice ChooseVisual(const xcb_setup_t& setup, const xcb_screen_t& screen) {
  VisualChoice best;
  bool found = false;
  std::string root_description = "none";
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      const bool is_root = v.data->visual_id == screen.root_visual;
      // Noted before the support test, so that the error below can name a visual that was turned
      // down.
      if (is_root) {
        root_description =
            std::string(ClassName(v.data->_class)) + " of depth " + std::to_string(d.data->depth);
      }
      if (!Supported(d.data->depth, *v.data)) continue;
      VisualChoice candidate;
      if (!Fill(setup, d.data->depth, *v.data, is_root, candidate)) continue;
      // The root's visual wins at once, whatever deeper ones follow, and lets the window use the
      // screen's default colormap.
      if (is_root) return candidate;
      // The strict comparison keeps the first of equally deep visuals.
      if (!found || candidate.format.depth > best.format.depth) best = candidate;
      found = true;
    }
  }
  if (!found) {
    throw XFailure("unsupported visual: the screen's visual is " + root_description +
                   " and it offers no TrueColor visual of depth 15, 16, 24 or 30");
  }
  return best;
}

// `source_stride` must be at least 4 × `width` and at least the target stride. Padding bytes at
// the end of a converted row are not written and keep what they held.
void ConvertBgrxRows(std::span<std::uint8_t> pixels, int width, int height, int source_stride,
                     const PixelFormat& format) {
  // Each channel's contribution to the pixel value, looked up instead of computed per pixel.
  std::array<std::array<std::uint32_t, 256>, 3> part{};
  // In the order of the source bytes, blue first, so that the index of a table is also the offset
  // within the pixel.
  const std::uint32_t masks[3] = {format.blue_mask, format.green_mask, format.red_mask};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t v = 0; v < 256; ++v) {
      part[c][v] = Place(static_cast<std::uint8_t>(v), masks[c]);
    }
  }
  const auto bytes = static_cast<std::size_t>(format.bits_per_pixel / 8);
  const auto stride = static_cast<std::size_t>(format.Stride(width));
  // Forward in place: a converted pixel never lands beyond the source pixel it came from.
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    // With 3 pixels a row and 16-bit output, row 1 is read from byte 12 and written from byte 8,
    // over source bytes already used.
    const std::uint8_t* in = pixels.data() + y * static_cast<std::size_t>(source_stride);
    std::uint8_t* out = pixels.data() + y * stride;
    for (int x = 0; x < width; ++x, in += 4, out += bytes) {
      // The whole value is formed before any byte is written, because with 32-bit output `in` and
      // `out` can be the same address.
      const std::uint32_t value = part[0][in[0]] | part[1][in[1]] | part[2][in[2]];
      for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t shift = format.msb_first ? 8 * (bytes - 1 - i) : 8 * i;
        out[i] = static_cast<std::uint8_t>(value >> shift);
      }
    }
  }
}

}  // namespace orvinade::x11
