// The colours the viewer paints around the frame, as the window tests expect them: the one place
// to change when the viewer's own colours change. Only colours live here, no check.
#pragma once

namespace orvinade::e2e {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The two rings of the picture area's sunken edge, each side as an operator sees it.
struct EdgeColours {
  Rgb outer_top_left;  // the outer ring's top row and left column
  Rgb inner_top_left;  // the inner ring's top row and left column
  Rgb inner_right;     // the inner ring's right column
  Rgb outer_right;     // the outer ring's right column
};

inline constexpr EdgeColours kEdgeColours{
    .outer_top_left = {128, 128, 128},
    .inner_top_left = {64, 64, 64},
    .inner_right = {212, 208, 200},
    .outer_right = {255, 255, 255},
};

}  // namespace orvinade::e2e
