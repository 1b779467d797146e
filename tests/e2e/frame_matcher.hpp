// Tells which of the 24 built-in frames a capture of the viewer's window shows. The frames are
// decoded from the same embedded streams the program carries, so the match needs no reference
// images of its own.
#pragma once

#include <array>
#include <vector>

#include "capture.hpp"
#include "frames/jpeg_decoder.hpp"

namespace orvinade::e2e {

inline constexpr int kFrameCount = 24;
// The window shows frame pixel (x, y) at window pixel (x + 2, y + 2), inside the 2-pixel edge;
// frame columns 0…507 and rows 0…381 are visible.
inline constexpr int kFrameOffset = 2;
inline constexpr int kVisibleFrameWidth = 508;
inline constexpr int kVisibleFrameHeight = 382;

struct FrameMatch {
  int frame = -1;         // -1: no frame is on screen
  double distance = 0.0;  // mean absolute difference per channel to the nearest frame, 0…255
};

class FrameMatcher {
 public:
  // Decodes the 24 frames; throws when one does not decode to 512 × 384. `offset` is where frame
  // pixel (0, 0) lies in a capture: inside the viewer's edge by default, 0 for a plain window.
  explicit FrameMatcher(int offset = kFrameOffset);

  FrameMatch Identify(const Capture& capture) const;

  // How far apart the two most alike frames are, on the same grid; a capture counts as a frame
  // only well inside half of that.
  double closest_pair_distance() const { return closest_pair_; }
  double acceptance() const { return acceptance_; }

 private:
  // The sampled grid of one frame, RGB per point.
  using Samples = std::vector<unsigned char>;
  Samples SampleCapture(const Capture& capture) const;
  static double Distance(const Samples& a, const Samples& b, double give_up_above);

  int offset_;
  std::array<Samples, kFrameCount> frames_;
  double closest_pair_ = 0.0;
  double acceptance_ = 0.0;
};

// Steps from frame `from` to frame `to` the short way round, in −11…12.
int StepBetween(int from, int to);

}  // namespace orvinade::e2e
