// Composing one side-by-side stereo frame out of two eye views, crossed: the left half shows the
// right eye's view, the right half the left eye's view, with a black strip between them.
#pragma once

#include "rgb_picture.hpp"

namespace orvinade::tools {

inline constexpr int kFrameWidth = 512;
inline constexpr int kFrameHeight = 384;
// Columns 0..249 carry the right eye's view, 269..511 the left eye's; 250..268 stay black.
inline constexpr int kLeftHalfEnd = 250;
inline constexpr int kRightHalfBegin = 269;
inline constexpr int kLeftHalfWidth = kLeftHalfEnd;
inline constexpr int kRightHalfWidth = kFrameWidth - kRightHalfBegin;

// Where each half's window starts in its (wider) eye view: frame column 0 shows column
// right_eye_first of the right eye's view, frame column 269 column left_eye_first of the left
// eye's. Cropping parallel views off-centre like this gives an off-axis stereo window.
struct EyeWindows {
  int right_eye_first = 0;
  int left_eye_first = 0;
};

// Both views must be kFrameHeight rows high and wide enough for their windows; throws
// std::invalid_argument otherwise. Anything of a view outside its window is cut off.
RgbPicture ComposeStereoFrame(const RgbPicture& left_eye, const RgbPicture& right_eye,
                              const EyeWindows& windows);

}  // namespace orvinade::tools
