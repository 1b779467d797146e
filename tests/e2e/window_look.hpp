// The colours the viewer paints around the frame, as the window tests expect to read them off the
// screen. They come from the window description itself, so a change of the viewer's colours is
// a change in one place. Only colours live here, no check.
#pragma once

#include "toolkit/window_layout.hpp"

namespace orvinade::e2e {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

constexpr Rgb FromLayout(layout::Rgb c) {
  return {c.r, c.g, c.b};
}

// The two rings of the picture area's sunken edge, each side as an operator sees it.
struct EdgeColours {
  Rgb outer_top_left;  // the outer ring's top row and left column
  Rgb inner_top_left;  // the inner ring's top row and left column
  Rgb inner_right;     // the inner ring's right column
  Rgb outer_right;     // the outer ring's right column
};

inline constexpr EdgeColours kEdgeColours{
    .outer_top_left = FromLayout(layout::kEdgeOuterShadow),
    .inner_top_left = FromLayout(layout::kEdgeInnerShadow),
    .inner_right = FromLayout(layout::kEdgeInnerLight),
    .outer_right = FromLayout(layout::kEdgeOuterLight),
};

}  // namespace orvinade::e2e
