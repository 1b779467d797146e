// Stereo frame composition: two crops side by side, the strip between them left black.
#include "stereo_frame.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvinade::tools {
namespace {

// Accepts a window that ends exactly at the view's last column: with a 640-column view and width
// 243, first may be 0 to 397. The message gives the inclusive range, such as 398..640.
void CheckWindow(const RgbPicture& view, int first, int width, const char* eye) {
  if (view.height != kFrameHeight) {
    throw std::invalid_argument(std::string("the ") + eye + " eye's view is " +
                                std::to_string(view.height) + " rows high, not " +
                                std::to_string(kFrameHeight));
  }
  if (first < 0 || first + width > view.width) {
    throw std::invalid_argument(std::string("the ") + eye + " eye's window " +
                                std::to_string(first) + ".." + std::to_string(first + width - 1) +
                                " does not lie inside its " + std::to_string(view.width) +
                                " columns");
  }
}

// Copies three bytes per pixel, row by row, without bounds checks of its own, so CheckWindow must
// have accepted the same view, first and width.
void CopyWindow(const RgbPicture& view, int first, int width, RgbPicture& frame, int to) {
  for (int y = 0; y < kFrameHeight; ++y) {
    std::copy_n(view.At(first, y), static_cast<std::size_t>(width) * 3, frame.At(to, y));
  }
}

}  // namespace

RgbPicture ComposeStereoFrame(const RgbPicture& left_eye, const RgbPicture& right_eye,
                              const EyeWindows& windows) {
  // The views are crossed, so the right eye's view is checked against the left half's 250 columns
  // and the left eye's against the right half's 243. Both checks precede any copying.
  CheckWindow(right_eye, windows.right_eye_first, kLeftHalfWidth, "right");
  CheckWindow(left_eye, windows.left_eye_first, kRightHalfWidth, "left");
  RgbPicture frame(kFrameWidth, kFrameHeight);  // starts black, so the strip stays black
  CopyWindow(right_eye, windows.right_eye_first, kLeftHalfWidth, frame, 0);
  CopyWindow(left_eye, windows.left_eye_first, kRightHalfWidth, frame, kRightHalfBegin);
  return frame;
}

}  // namespace orvinade::tools
