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

// The starting pace is a quarter second per tick, at most six frames a second.
constexpr double kFastestStartingRate = 6.0;
// The frames a pace is judged on, once it has taken over.
constexpr std::size_t kPaceChanges = 40;
// Ticks that may still run at the old pace after a move or click was sent: the one under way,
// and one more whose pump may have run just before the event arrived.
constexpr std::size_t kOldPaceChanges = 2;

// Samples until the pace that follows an event sent just now has shown `kPaceChanges` frames;
// only those samples are kept.
Watched WatchNewPace(const ViewerSession& session) {
  Watched settling = session.WatchForChanges(kOldPaceChanges);
  if (!settling.met) return settling;
  return session.WatchForChanges(kPaceChanges);
}

class SpeedModeTest : public ViewerTestWithParam<SpeedCase> {};

TEST_P(SpeedModeTest, AMoveOverThePictureSpinsFarFaster) {
  // The starting pace first, so that the speed-up is the move's doing.
  const Watched slow = session().WatchForChanges(3);
  ASSERT_TRUE(slow.met) << Describe(slow.samples);
  EXPECT_LE(ChangeRate(slow.samples), kFastestStartingRate) << Describe(slow.samples);

  session().MoveTo(GetParam().x, GetParam().y);
  const Watched fast = WatchNewPace(session());
  ASSERT_TRUE(fast.met) << Describe(fast.samples);
  EXPECT_EQ(Unrecognised(fast.samples), 0) << Describe(fast.samples);
  // Even the slowest speed-mode pace is well over fifty frames a second, so nearly every sample
  // sees a new frame; a sampler slowed down by a busy machine can only see that many.
  ASSERT_GE(SampleRate(fast.samples), 10.0);
  EXPECT_GE(ChangeRate(fast.samples), std::min(20.0, 0.8 * SampleRate(fast.samples)))
      << Describe(fast.samples);
}

// Pixels of the window; the picture's inner surface starts at (2, 2).
const SpeedCase kSpeedCases[] = {
    {"TopLeftInnerPixel", 2, 2},
    {"NearTheTopLeft", 100, 100},
    {"Centre", 258, 194},
    {"LastInnerPixelInTheWindow", 509, 383},
};

INSTANTIATE_TEST_SUITE_P(Positions, SpeedModeTest, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct JogCase {
  const char* name;
  const char* key_before;  // a key that sets the run jog mode will interrupt, or nullptr
  int restored_direction;  // +1 forward, -1 backward, after the click that leaves jog mode
};

void PrintTo(const JogCase& c, std::ostream* out) {
  *out << c.name;
}

class JogModeTest : public ViewerTestWithParam<JogCase> {};

// A model standing in jog mode shows one frame for this long: fifteen ticks at jog mode's pace.
constexpr double kJogStandingTime = 0.3;

TEST_P(JogModeTest, MovesStepTheModelAndTheNextClickResumesTheRun) {
  const JogCase& jog = GetParam();
  if (jog.key_before != nullptr) {
    session().Key(jog.key_before);
    // The run the key sets, seen going its own way for two frames.
    const Watched turned = session().WatchUntil([&](const std::vector<Sample>& seen) {
      const auto changes = Changes(seen);
      return changes.size() >= 2 && changes[changes.size() - 1].step * jog.restored_direction > 0 &&
             changes[changes.size() - 2].step * jog.restored_direction > 0;
    });
    ASSERT_TRUE(turned.met) << "the key did not set the run:" << Describe(turned.samples);
  }
  session().MoveTo(256, 100);
  session().Click();
  // The click alone leaves the run going, at the move's speed-mode pace, too fast for the
  // sampler to tell its direction.
  const Watched going = WatchNewPace(session());
  ASSERT_TRUE(going.met) << "the click stopped the run:" << Describe(going.samples);
  // The first move stops it.
  session().MoveTo(256, 120);
  const auto settled = session().SettledFrame(kJogStandingTime);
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
    const auto moved = session().WatchUntilNot(frame);
    const int expected = (frame + m.step + kFrameCount) % kFrameCount;
    ASSERT_EQ(moved.back().frame, expected) << "from " << frame << ":" << Describe(moved);
    // One frame per move, and standing in between.
    const Watched standing = session().WatchUntilSettled(kJogStandingTime);
    ASSERT_TRUE(standing.met) << Describe(standing.samples);
    for (const Sample& s : standing.samples) {
      ASSERT_EQ(s.frame, expected) << Describe(standing.samples);
    }
    frame = expected;
  }

  // Well over the double-click time since the first click: this is a click of its own.
  session().Click();
  const Watched resumed = WatchNewPace(session());
  ASSERT_TRUE(resumed.met) << "the run did not resume:" << Describe(resumed.samples);
  EXPECT_EQ(Unrecognised(resumed.samples), 0) << Describe(resumed.samples);
  // Jog mode's pace stays, a fiftieth of a second per tick.
  ASSERT_GE(SampleRate(resumed.samples), 10.0);
  EXPECT_GE(ChangeRate(resumed.samples), std::min(15.0, 0.6 * SampleRate(resumed.samples)))
      << Describe(resumed.samples);
  const auto changes = Changes(resumed.samples);
  std::size_t with_direction = 0;
  for (const Change& c : changes) with_direction += (c.step * jog.restored_direction > 0) ? 1 : 0;
  // A late sample can alias a fast run now and then; the run's direction must dominate.
  EXPECT_GE(static_cast<double>(with_direction), 0.9 * static_cast<double>(changes.size()))
      << Describe(resumed.samples);
}

const JogCase kJogCases[] = {
    {"FromTheInitialRun", nullptr, 1},
    {"FromABackwardRun", "minus", -1},
};

INSTANTIATE_TEST_SUITE_P(Runs, JogModeTest, ::testing::ValuesIn(kJogCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
