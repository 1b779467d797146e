#include "wayland/client_area.hpp"

namespace orvinade::wayland {
namespace {

void Put(std::span<std::uint8_t> buffer, int x, int y, layout::Rgb colour) {
  // XRGB8888 is a little-endian 32-bit value: blue, green, red, unused.
  std::uint8_t* p =
      buffer.data() + static_cast<std::size_t>(y) * kStride + static_cast<std::size_t>(x) * 4;
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
  p[3] = 0xFF;
}

}  // namespace

std::optional<layout::Rgb> EdgeColour(int x, int y) {
  constexpr int w = layout::kPictureWidth;
  constexpr int h = layout::kPictureHeight;
  static_assert(layout::kBorder == 2, "the edge is two rings");
  // The rings as the X11 window fills them, the later over the earlier: the lit sides overlap the
  // shadowed ones at the bottom-left and top-right corners.
  if ((y == h - 2 && x >= 1 && x <= w - 2) || (x == w - 2 && y >= 1 && y <= h - 2)) {
    return layout::kEdgeInnerLight;
  }
  if (y == h - 1 || x == w - 1) return layout::kEdgeOuterLight;
  if ((y == 1 && x >= 1 && x <= w - 3) || (x == 1 && y >= 1 && y <= h - 3)) {
    return layout::kEdgeInnerShadow;
  }
  if ((y == 0 && x <= w - 2) || (x == 0 && y <= h - 2)) return layout::kEdgeOuterShadow;
  return std::nullopt;
}

void PaintClientArea(std::span<std::uint8_t> buffer, bool background) {
  PaintClientRows(buffer, 0, layout::kClientHeight, background);
}

void PaintClientRows(std::span<std::uint8_t> rows, int first_row, int count, bool background) {
  constexpr int w = layout::kPictureWidth;
  constexpr int h = layout::kPictureHeight;
  const auto paint = [&](int x, int y) {
    if (const std::optional<layout::Rgb> edge =
            EdgeColour(x - layout::kPictureLeft, y - layout::kPictureTop)) {
      Put(rows, x, y - first_row, *edge);
    } else if (background) {
      Put(rows, x, y - first_row, layout::kAreaBackground);
    }
  };
  for (int y = first_row; y < first_row + count; ++y) {
    const int py = y - layout::kPictureTop;
    if (background || py < layout::kBorder || py >= h - layout::kBorder) {
      for (int x = 0; x < layout::kClientWidth; ++x) paint(x, y);
      continue;
    }
    // Between the top and bottom rings only the side rings are edge: a frame's own pixels stay.
    for (const int px : {0, 1, w - 2, w - 1}) paint(px + layout::kPictureLeft, y);
  }
}

layout::Rgb PixelAt(std::span<const std::uint8_t> buffer, int x, int y) {
  const std::uint8_t* p =
      buffer.data() + static_cast<std::size_t>(y) * kStride + static_cast<std::size_t>(x) * 4;
  return {p[2], p[1], p[0]};
}

}  // namespace orvinade::wayland
