// Nearest-frame matching over a sparse grid: fast enough to classify a capture every few
// milliseconds, dense enough that a shifted, scaled or half-drawn frame is far from all 24.
#include "frame_matcher.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "frames/frame_streams.hpp"

namespace orvinade::e2e {
namespace {

// Both the constructor and SampleCapture walk the visible area with this step, so the same index
// means the same point and channel in each list: 127 columns by 96 rows by 3 channels, 36576
// values.
constexpr int kGridStep = 4;

// Captures from the window match their frame to within rounding; this bounds what still counts.
constexpr double kMostAccepted = 6.0;

}  // namespace

FrameMatcher::FrameMatcher(int offset) : offset_(offset) {
  for (int i = 0; i < kFrameCount; ++i) {
    const RgbImage image = DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(i)]);
    if (image.width != 512 || image.height != 384) {
      throw std::runtime_error("frame " + std::to_string(i) + " is not 512 x 384");
    }
    Samples& samples = frames_[static_cast<std::size_t>(i)];
    for (int y = 0; y < kVisibleFrameHeight; y += kGridStep) {
      for (int x = 0; x < kVisibleFrameWidth; x += kGridStep) {
        const std::uint8_t* p = image.At(x, y);
        samples.insert(samples.end(), p, p + 3);
      }
    }
  }
  closest_pair_ = std::numeric_limits<double>::max();
  for (int a = 0; a < kFrameCount; ++a) {
    for (int b = a + 1; b < kFrameCount; ++b) {
      closest_pair_ = std::min(closest_pair_, Distance(frames_[static_cast<std::size_t>(a)],
                                                       frames_[static_cast<std::size_t>(b)],
                                                       std::numeric_limits<double>::max()));
    }
  }
  // Staying under half the closest pair's distance keeps a match unambiguous: if that pair is 10
  // apart, a capture within 4 of one frame is at least 6 from every other. From 15 upwards the
  // fixed cap decides.
  acceptance_ = std::min(kMostAccepted, closest_pair_ * 0.4);
}

FrameMatcher::Samples FrameMatcher::SampleCapture(const Capture& capture) const {
  Samples samples;
  // With the default offset of 2 a capture must be at least 510 x 384; a smaller one yields an
  // empty list, which Identify takes as no frame.
  if (capture.width < offset_ + kVisibleFrameWidth ||
      capture.height < offset_ + kVisibleFrameHeight) {
    return samples;
  }
  samples.reserve(frames_[0].size());
  for (int y = 0; y < kVisibleFrameHeight; y += kGridStep) {
    for (int x = 0; x < kVisibleFrameWidth; x += kGridStep) {
      const std::uint8_t* p = capture.At(x + offset_, y + offset_);
      samples.insert(samples.end(), p, p + 3);
    }
  }
  return samples;
}

// Both lists must be equally long and not empty. After an early stop the result is only a partial
// sum over the full size, but it already exceeds `give_up_above`, so it cannot win.
double FrameMatcher::Distance(const Samples& a, const Samples& b, double give_up_above) {
  // Checking the running sum now and then lets a clearly worse candidate stop early.
  const double limit = give_up_above * static_cast<double>(a.size());
  long total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    total += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    if ((i & 1023) == 0 && static_cast<double>(total) > limit) break;
  }
  return static_cast<double>(total) / static_cast<double>(a.size());
}

FrameMatch FrameMatcher::Identify(const Capture& capture) const {
  const Samples samples = SampleCapture(capture);
  if (samples.size() != frames_[0].size()) return {};
  FrameMatch best{-1, std::numeric_limits<double>::max()};
  for (int i = 0; i < kFrameCount; ++i) {
    const double d = Distance(samples, frames_[static_cast<std::size_t>(i)], best.distance);
    if (d < best.distance) best = {i, d};
  }
  // The distance stays set for a rejected capture, whereas one too small to sample returns -1 with
  // distance 0.
  if (best.distance > acceptance_) best.frame = -1;
  return best;
}

int StepBetween(int from, int to) {
  // The second remainder makes negative differences positive: 23 to 0 gives 1. From 0 to 23 gives
  // 23, which then becomes -1; exactly half way stays +12.
  int step = ((to - from) % kFrameCount + kFrameCount) % kFrameCount;
  if (step > kFrameCount / 2) step -= kFrameCount;
  return step;
}

}  // namespace orvinade::e2e
