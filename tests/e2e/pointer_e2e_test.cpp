// The pointer over the picture: in speed mode its position sets the pace, a click switches to
// jog mode where vertical moves turn the model by hand, and the next click puts the run back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

struct SpeedCase {
  const char* name;
  int x, y;  // window pixel
};

void PrintTo(const SpeedCase& c, std::ostream* out) {
  *out << c.name;
}

class SpeedModeTest : public ViewerTestWithParam<SpeedCase> {};

TEST_P(SpeedModeTest, AMoveOverThePictureSpinsFarFaster) {
  // The starting pace first, so that the speed-up is the move's doing.
  const auto slow = session().Watch(2.0);
  EXPECT_LE(ChangeRate(slow), 6.0) << Describe(slow);

  session().MoveTo(GetParam().x, GetParam().y);
  Pause(0.3);
  const auto fast = session().Watch(1.5);
  EXPECT_EQ(Unrecognised(fast), 0) << Describe(fast);
  // Even the slowest speed-mode pace is well over fifty frames a second, so nearly every sample
  // sees a new frame; a sampler slowed down by a busy machine can only see that many.
  ASSERT_GE(SampleRate(fast), 10.0);
  EXPECT_GE(ChangeRate(fast), std::min(20.0, 0.8 * SampleRate(fast))) << Describe(fast);
}

// Pixels of the window; the picture's inner surface starts at (2, 2).
const SpeedCase kSpeedCases[] = {
    {"TopLeftInnerPixel", 2, 2},
    {"NearTheTopLeft", 100, 100},
    {"Centre", 258, 194},
    {"LastInnerPixelInTheWindow", 509, 383},
};

INSTANTIATE_TEST_SUITE_P(Positions, SpeedModeTest, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct JogCase {
  const char* name;
  const char* key_before;  // a key that sets the run jog mode will interrupt, or nullptr
  int restored_direction;  // +1 forward, -1 backward, after the click that leaves jog mode
};

void PrintTo(const JogCase& c, std::ostream* out) {
  *out << c.name;
}

class JogModeTest : public ViewerTestWithParam<JogCase> {};

TEST_P(JogModeTest, MovesStepTheModelAndTheNextClickResumesTheRun) {
  const JogCase& jog = GetParam();
  if (jog.key_before != nullptr) {
    session().Key(jog.key_before);
    Pause(0.6);
  }
  session().MoveTo(256, 100);
  Pause(0.2);
  session().Click();
  // The click alone leaves the run going; the first move stops it.
  Pause(0.5);
  session().MoveTo(256, 120);
  const auto settled = session().SettledFrame(0.3, 2.0);
  ASSERT_TRUE(settled.has_value()) << "the first move in jog mode did not stop the model";
  int frame = *settled;

  struct Move {
    int x, y;
    int step;
  };
  // Down steps forward, up steps back, sideways counts as down.
  const Move moves[] = {{256, 150, 1},  {256, 180, 1}, {256, 160, -1}, {256, 140, -1},
                        {256, 110, -1}, {320, 110, 1}, {320, 200, 1},  {320, 60, -1}};
  for (const Move& m : moves) {
    SCOPED_TRACE("move to (" + std::to_string(m.x) + ", " + std::to_string(m.y) + ")");
    session().MoveTo(m.x, m.y);
    const auto moved = session().WatchUntilNot(frame, 1.0);
    const int expected = (frame + m.step + kFrameCount) % kFrameCount;
    ASSERT_EQ(moved.back().frame, expected) << "from " << frame << ":" << Describe(moved);
    // One frame per move, and standing in between.
    const auto standing = session().Watch(0.3);
    for (const Sample& s : standing) ASSERT_EQ(s.frame, expected) << Describe(standing);
    frame = expected;
  }

  // Well over the double-click time since the first click: this is a click of its own.
  session().Click();
  Pause(0.2);
  const auto resumed = session().Watch(1.5);
  EXPECT_EQ(Unrecognised(resumed), 0) << Describe(resumed);
  // Jog mode's pace stays, a fiftieth of a second per tick.
  ASSERT_GE(SampleRate(resumed), 10.0);
  EXPECT_GE(ChangeRate(resumed), std::min(15.0, 0.6 * SampleRate(resumed))) << Describe(resumed);
  const auto changes = Changes(resumed);
  std::size_t with_direction = 0;
  for (const Change& c : changes) with_direction += (c.step * jog.restored_direction > 0) ? 1 : 0;
  // A late sample can alias a fast run now and then; the run's direction must dominate.
  EXPECT_GE(static_cast<double>(with_direction), 0.9 * static_cast<double>(changes.size()))
      << Describe(resumed);
}

const JogCase kJogCases[] = {
    {"FromTheInitialRun", nullptr, 1},
    {"FromABackwardRun", "minus", -1},
};

INSTANTIATE_TEST_SUITE_P(Runs, JogModeTest, ::testing::ValuesIn(kJogCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvinade::e2e
