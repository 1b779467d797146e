// The pointer over the picture: in speed mode its position sets the pace, a click switches to
// jog mode where vertical moves turn the model by hand, and the next click puts the run back.
#include <gtest/gtest.h>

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
// The ticks the starting pace is judged on: enough that one late copy cannot make it look fast.
constexpr long kStartingPaceTicks = 6;
// Even the slowest speed-mode pace is well over fifty ticks a second.
constexpr double kSlowestSpeedModeRate = 20.0;
// The ticks a pace is judged on, once it has taken over.
constexpr long kPaceTicks = 40;
// Ticks that may still run at the old pace after a move or click was sent: the one under way,
// and one more whose pump may have run just before the event arrived.
constexpr long kOldPaceTicks = 2;

// Samples until the pace that follows an event sent just now has shown `kPaceTicks` ticks; only
// those samples are kept.
Watched WatchNewPace(const ViewerSession& session) {
  Watched settling = session.WatchForTicks(kOldPaceTicks);
  if (!settling.met) return settling;
  return session.WatchForTicks(kPaceTicks);
}

// A failure message when the samples are not `per_tick` frames a tick; empty when they are.
std::string NotMoving(const std::vector<Sample>& samples, int per_tick) {
  const auto span = FirstNotMoving(samples, per_tick);
  if (!span) return {};
  return "not " + std::to_string(per_tick) + " a tick: " + Describe(*span) +
         "; frames:" + Describe(samples);
}

class SpeedModeTest : public ViewerTestWithParam<SpeedCase> {};

TEST_P(SpeedModeTest, AMoveOverThePictureSpinsFarFaster) {
  // The starting pace first, so that the speed-up is the move's doing.
  const Watched slow = session().WatchForTicks(kStartingPaceTicks);
  ASSERT_TRUE(slow.met) << Describe(slow.samples);
  EXPECT_LE(PaceOf(slow.samples).at_least, kFastestStartingRate)
      << Describe(PaceOf(slow.samples)) << ":" << Describe(slow.samples);

  session().MoveTo(GetParam().x, GetParam().y);
  const Watched fast = WatchNewPace(session());
  ASSERT_TRUE(fast.met) << Describe(fast.samples);
  EXPECT_EQ(Unrecognised(fast.samples), 0) << Describe(fast.samples);
  // Speed mode sets the pace alone: the run goes on forward.
  const std::string why = NotMoving(fast.samples, 1);
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_GE(PaceOf(fast.samples).at_most, kSlowestSpeedModeRate)
      << Describe(PaceOf(fast.samples)) << ":" << Describe(fast.samples);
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

// Jog mode's pace, a fiftieth of a second per tick, stays after the run resumes.
constexpr double kSlowestJogRate = 15.0;

TEST_P(JogModeTest, MovesStepTheModelAndTheNextClickResumesTheRun) {
  const JogCase& jog = GetParam();
  if (jog.key_before != nullptr) {
    session().Key(jog.key_before);
    // The run the key sets, seen going its own way over its last two ticks.
    const Watched turned = session().WatchUntil([&](const std::vector<Sample>& seen) {
      std::vector<Span> ticked;
      for (const Span& span : Spans(seen)) {
        if (span.ticks > 0) ticked.push_back(span);
      }
      return ticked.size() >= 2 && Moves(ticked.back(), jog.restored_direction) &&
             Moves(ticked[ticked.size() - 2], jog.restored_direction);
    });
    ASSERT_TRUE(turned.met) << "the key did not set the run:" << Describe(turned.samples);
  }
  session().MoveTo(256, 100);
  session().Click();
  // The click alone leaves the run going its way, at the move's speed-mode pace.
  const Watched going = WatchNewPace(session());
  ASSERT_TRUE(going.met) << "the loop stopped ticking:" << Describe(going.samples);
  const std::string still_going = NotMoving(going.samples, jog.restored_direction);
  ASSERT_TRUE(still_going.empty()) << "the click changed the run; " << still_going;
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
  ASSERT_TRUE(resumed.met) << "the loop stopped ticking:" << Describe(resumed.samples);
  EXPECT_EQ(Unrecognised(resumed.samples), 0) << Describe(resumed.samples);
  const std::string why = NotMoving(resumed.samples, jog.restored_direction);
  EXPECT_TRUE(why.empty()) << "the run did not resume its way; " << why;
  EXPECT_GE(PaceOf(resumed.samples).at_most, kSlowestJogRate)
      << Describe(PaceOf(resumed.samples)) << ":" << Describe(resumed.samples);
}

const JogCase kJogCases[] = {
    {"FromTheInitialRun", nullptr, 1},
    {"FromABackwardRun", "minus", -1},
};

INSTANTIATE_TEST_SUITE_P(Runs, JogModeTest, ::testing::ValuesIn(kJogCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
