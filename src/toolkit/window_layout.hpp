// The fixed description of the window Form1 and its picture area Picture1: caption, sizes, the
// sunken edge and its colours, and the user scale pointer positions are reported in.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvinade::layout {

inline constexpr std::string_view kCaption = "Orvinade      +-/* SpaceBar Mouse      ESC to Quit";

inline constexpr int kClientWidth = 512;
inline constexpr int kClientHeight = 384;

// Picture1's outer rectangle in the client area: as wide as it and twice as high.
inline constexpr int kPictureLeft = 0;
inline constexpr int kPictureTop = 0;
inline constexpr int kPictureWidth = 512;
inline constexpr int kPictureHeight = 768;

// The sunken edge, and the inner surface it leaves.
inline constexpr int kBorder = 2;
inline constexpr int kInnerLeft = kPictureLeft + kBorder;
inline constexpr int kInnerTop = kPictureTop + kBorder;
inline constexpr int kInnerWidth = kPictureWidth - 2 * kBorder;    // 508
inline constexpr int kInnerHeight = kPictureHeight - 2 * kBorder;  // 764

// The colours of the picture area, in 8 bits per channel. The frames are drawn on black, so the
// area sits in a dark blue slate; the sunken edge is two rings, shadowed at the top and left and
// lit at the bottom and right, the outer ring the stronger of each pair.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kAreaBackground{30, 36, 48};     // the inner surface before any frame
inline constexpr Rgb kEdgeOuterShadow{52, 60, 76};    // outer ring, top and left
inline constexpr Rgb kEdgeInnerShadow{14, 17, 24};    // inner ring, top and left
inline constexpr Rgb kEdgeInnerLight{104, 118, 142};  // inner ring, bottom and right
inline constexpr Rgb kEdgeOuterLight{168, 184, 206};  // outer ring, bottom and right

// The user scale over the inner surface: a 512 × 384 frame spans 15 × 15 units.
inline constexpr float kScaleWidth = 14.8828125f;
inline constexpr float kScaleHeight = 29.84375f;

// Pointer position in user units for a pixel offset from the inner surface's top-left pixel.
// x · 15 / 512 and y · 15 / 384 are exact in single precision for whole pixels.
constexpr float UserX(int x) {
  return static_cast<float>(x * 15) / 512.0f;
}
constexpr float UserY(int y) {
  return static_cast<float>(y * 15) / 384.0f;
}

static_assert(UserX(256) == 7.5f && UserY(192) == 7.5f);
static_assert(UserX(507) == 14.853515625f && UserY(381) == 14.8828125f);
static_assert(UserX(kInnerWidth) == kScaleWidth && UserY(kInnerHeight) == kScaleHeight);

}  // namespace orvinade::layout
