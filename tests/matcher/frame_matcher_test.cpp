// The frame matcher on made-up captures: every scenario's verdict rests on it telling the 24
// frames apart and refusing what is none of them.
#include "frame_matcher.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "frames/frame_streams.hpp"

namespace orvinade::e2e {
namespace {

// A window capture as the viewer draws it: a grey edge, and the frame moved by (dx, dy) inside it.
Capture WindowWith(const RgbImage& frame, int dx = 0, int dy = 0) {
  Capture c;
  c.width = 512;
  c.height = 384;
  c.rgb.assign(std::size_t{512} * 384 * 3, 128);
  for (int y = kFrameOffset; y < c.height; ++y) {
    for (int x = kFrameOffset; x < c.width - kFrameOffset; ++x) {
      const int fx = x - kFrameOffset - dx;
      const int fy = y - kFrameOffset - dy;
      if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) {
        std::memset(c.At(x, y), 0, 3);
      } else {
        std::memcpy(c.At(x, y), frame.At(fx, fy), 3);
      }
    }
  }
  return c;
}

std::vector<RgbImage> DecodedFrames() {
  std::vector<RgbImage> frames;
  frames.reserve(kFrameStreams.size());
  for (const auto& stream : kFrameStreams) frames.push_back(DecodeJpegRgb(stream));
  return frames;
}

TEST(FrameMatcherTest, TheFramesAreFarApart) {
  const FrameMatcher matcher;
  RecordProperty("closest_pair", std::to_string(matcher.closest_pair_distance()));
  // Far enough that rounding in the window cannot turn one frame into another.
  EXPECT_GT(matcher.closest_pair_distance(), 2.0);
  EXPECT_GT(matcher.acceptance(), 0.5);
}

TEST(FrameMatcherTest, RecognisesEveryFrameInTheWindow) {
  const FrameMatcher matcher;
  const auto frames = DecodedFrames();
  for (int i = 0; i < kFrameCount; ++i) {
    const FrameMatch match = matcher.Identify(WindowWith(frames[static_cast<std::size_t>(i)]));
    EXPECT_EQ(match.frame, i);
    EXPECT_LT(match.distance, 0.01) << "frame " << i;
  }
}

TEST(FrameMatcherTest, RefusesWhatIsNoFrame) {
  const FrameMatcher matcher;
  const auto frames = DecodedFrames();

  Capture black = WindowWith(frames[0]);
  std::memset(black.rgb.data(), 0, black.rgb.size());
  EXPECT_EQ(matcher.Identify(black).frame, -1) << "all black";

  Capture small;
  small.width = 100;
  small.height = 100;
  small.rgb.assign(std::size_t{100} * 100 * 3, 0);
  EXPECT_EQ(matcher.Identify(small).frame, -1) << "too small a window";

  for (int i = 0; i < kFrameCount; i += 5) {
    const auto& frame = frames[static_cast<std::size_t>(i)];
    // Drawn in the wrong place.
    EXPECT_EQ(matcher.Identify(WindowWith(frame, 24, 0)).frame, -1) << "frame " << i << " shifted";
    EXPECT_EQ(matcher.Identify(WindowWith(frame, 0, 24)).frame, -1) << "frame " << i << " lowered";
    // Half of one frame over half of another, as a torn update would show.
    Capture torn = WindowWith(frame);
    const Capture other = WindowWith(frames[static_cast<std::size_t>((i + 12) % kFrameCount)]);
    std::memcpy(torn.rgb.data() + torn.rgb.size() / 2, other.rgb.data() + other.rgb.size() / 2,
                torn.rgb.size() / 2);
    EXPECT_EQ(matcher.Identify(torn).frame, -1) << "frame " << i << " torn";
  }
}

TEST(FrameMatcherTest, StepsGoTheShortWayRound) {
  struct Case {
    int from, to, step;
  };
  const Case cases[] = {{0, 1, 1},  {23, 0, 1},  {0, 23, -1}, {5, 3, -2},
                        {22, 0, 2}, {1, 23, -2}, {0, 12, 12}, {12, 0, 12},
                        {7, 7, 0},  {3, 14, 11}, {14, 3, -11}};
  for (const Case& c : cases) {
    EXPECT_EQ(StepBetween(c.from, c.to), c.step) << c.from << " to " << c.to;
  }
}

}  // namespace
}  // namespace orvinade::e2e
