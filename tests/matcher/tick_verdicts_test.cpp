// What the end-to-end scenarios conclude from samples, on made-up samples: a sample the watch
// missed must not read as a jump, a jump within one tick must not read as a missed sample, and
// bounds on the pace must hold however late a read was answered.
#include "tick_verdicts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvinade::e2e {
namespace {

// A sample whose read was answered 5 ms after it was asked.
Sample At(double t, int frame, long shows) {
  Sample s;
  s.t = t;
  s.answered = t + 0.005;
  s.frame = frame;
  s.shows = shows;
  return s;
}

struct MoveCase {
  const char* name;
  int from, to;
  long ticks;
  int per_tick;
  bool moves;
};

class MovesTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovesTest, TellsWhetherTheTicksLeadFromOneFrameToTheOther) {
  const MoveCase& c = GetParam();
  const std::vector<Sample> samples{At(1.0, c.from, 10), At(1.7, c.to, 10 + c.ticks)};
  const std::vector<Span> spans = Spans(samples);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, 11);
  EXPECT_EQ(spans[0].ticks, c.ticks);
  EXPECT_EQ(Moves(spans[0], c.per_tick), c.moves);
  EXPECT_EQ(FirstNotMoving(samples, c.per_tick).has_value(), !c.moves);
}

const MoveCase kMoveCases[] = {
    // A sample missed for 0.69 s: frame 4 went unseen, two ticks of one frame each.
    {"MissedSampleInARun", 3, 5, 2, 1, true},
    {"TwoFramesInOneTickAreNoRunOfOne", 3, 5, 1, 1, false},
    {"TwoFramesInOneTickAreAJumpOfTwo", 3, 5, 1, 2, true},
    {"BackwardOverTheEndOfTheTable", 1, 23, 2, -1, true},
    {"ForwardOverTheEndOfTheTable", 22, 1, 3, 1, true},
    {"AWholeTurnComesBack", 7, 7, 24, 1, true},
    {"ATickedFrameThatStaysIsNoRun", 7, 7, 3, 1, false},
    {"ATickedFrameThatStaysIsStanding", 7, 7, 3, 0, true},
    {"NoTickMovesNothing", 7, 8, 0, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Spans, MovesTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Samples whose shown frame is one of two shows: the count `shows`, or the one after it.
Sample Unsure(double t, int frame, long shows) {
  Sample s = At(t, frame, shows);
  s.shows_unsure = 1;
  return s;
}

TEST(UnsureCountsTest, ASpanFitsAnyCountItMayHold) {
  // Shown after show 4 or 5, then after show 5 or 6: no tick, one or two.
  const Span span = Spans({Unsure(1.0, 3, 4), Unsure(1.05, 5, 5)}).at(0);
  EXPECT_EQ(span.ticks, 0);
  EXPECT_EQ(span.ticks_unsure, 2);
  EXPECT_TRUE(Moves(span, 1)) << "two ticks of one frame";
  EXPECT_TRUE(Moves(span, 2)) << "one tick of two frames";
  EXPECT_FALSE(Moves(span, -1)) << "no count up to two ticks goes back";
}

TEST(UnsureCountsTest, ADoubledStepCannotHideInEachSpansSlack) {
  // One tick between samples each time, seen through counts unsure by one.
  std::vector<Sample> doubled, single;
  for (int i = 0; i < 5; ++i) {
    doubled.push_back(Unsure(1.0 + 0.25 * i, 2 * i, i));
    single.push_back(Unsure(1.0 + 0.25 * i, i, i));
  }
  for (const Span& span : Spans(doubled)) EXPECT_TRUE(Moves(span, 1)) << Describe(span);
  const auto wrong = FirstNotMoving(doubled, 1);
  ASSERT_TRUE(wrong.has_value()) << "eight frames in four ticks passed as one a tick";
  EXPECT_EQ(wrong->from, 0);
  EXPECT_EQ(wrong->to, 8);
  EXPECT_FALSE(FirstNotMoving(single, 1).has_value());
  EXPECT_FALSE(FirstNotMoving(doubled, 2).has_value());
}

TEST(UnsureCountsTest, ASpanUnsureByATurnOrMoreTellsNoCount) {
  // One frame a tick; the read at 1.0 took so long that 6 or 30 ticks may lie before the next.
  std::vector<Sample> samples{Unsure(0.9, 5, 9), Unsure(1.0, 11, 15), Unsure(2.0, 17, 45)};
  samples[1].shows_unsure = 30;
  for (const Span& span : Spans(samples)) EXPECT_TRUE(Moves(span, 1)) << Describe(span);
  EXPECT_FALSE(FirstNotMoving(samples, 1).has_value())
      << "a count the slack could not tell was added up as if it were the one";
}

TEST(UnsureCountsTest, ADoubledStepShowsOnEitherSideOfASpanThatTellsNoCount) {
  std::vector<Sample> doubled;
  for (int i = 0; i < 5; ++i) doubled.push_back(Unsure(1.0 + 0.25 * i, 2 * i, i));
  // A read that took a second, then the doubled run again from where it stood.
  Sample slow = Unsure(3.0, 20, 12);
  slow.shows_unsure = 30;
  doubled.push_back(slow);
  for (int i = 0; i < 5; ++i) doubled.push_back(Unsure(12.0 + 0.25 * i, (22 + 2 * i) % 24, 43 + i));
  const auto before = FirstNotMoving(doubled, 1);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->to, 8) << "the run before the slow read is judged on its own";
  doubled.erase(doubled.begin(), doubled.begin() + 5);
  const auto after = FirstNotMoving(doubled, 1);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->from, 22) << "the run after the slow read is judged on its own";
}

TEST(UnsureCountsTest, PaceBoundsWidenByTheUnsureShows) {
  std::vector<Sample> samples{Unsure(1.0, 0, 0), Unsure(5.0, 16, 16)};
  const Pace pace = PaceOf(samples);
  EXPECT_EQ(pace.ticks, 15);
  EXPECT_EQ(pace.ticks_unsure, 2);
  EXPECT_LE(pace.at_least, 14.0 / 4.0);
  EXPECT_GE(pace.at_most, 18.0 / 4.0);
}

struct ReactionCase {
  const char* name;
  Reaction reaction;
  std::vector<Sample> samples;
  long earliest, latest;      // where the key's tick may be
  std::vector<long> fitting;  // the ticks that fit
};

class ReactionTest : public ::testing::TestWithParam<ReactionCase> {};

TEST_P(ReactionTest, FindsTheTicksTheKeyMayHaveActedOn) {
  const ReactionCase& c = GetParam();
  EXPECT_EQ(FittingTicks(c.samples, c.earliest, c.latest, c.reaction), c.fitting);
}

const ReactionCase kReactionCases[] = {
    // "+" while running backward: one tick back, then two on in one tick, then one on a tick.
    {"PlusWhileBackwardSeenTickByTick",
     {-1, 2, 1},
     {At(1.0, 10, 5), At(1.25, 9, 6), At(1.5, 11, 7), At(1.75, 12, 8)},
     6,
     8,
     {7}},
    // The same run with the samples at ticks 6 and 8 missed: only tick 7 still fits.
    {"PlusWhileBackwardAcrossMissedSamples",
     {-1, 2, 1},
     {At(1.0, 10, 5), At(1.9, 12, 8)},
     6,
     8,
     {7}},
    // A key that should step one frame and stop, showing two frames in one tick.
    {"ATwoFrameStepIsNoOneFrameStep",
     {0, 1, 0},
     {At(1.0, 4, 5), At(1.25, 4, 6), At(1.5, 6, 7), At(1.75, 6, 8), At(2.0, 6, 9)},
     6,
     8,
     {}},
    // The step to frame 5 over a missed sample: it may have come on tick 6 or 7.
    {"AOneFrameStepOverAMissedSample",
     {0, 1, 0},
     {At(1.0, 4, 5), At(1.7, 5, 7), At(2.0, 5, 8)},
     6,
     8,
     {6, 7}},
    // The old run, one frame a tick, going on past every tick the key may have acted on.
    {"AStopThatNeverCame",
     {1, 1, 0},
     {At(1.0, 4, 5), At(1.25, 5, 6), At(1.5, 6, 7), At(1.75, 7, 8), At(2.0, 8, 9)},
     6,
     8,
     {}},
    // A key that is ignored fits wherever it came.
    {"AnIgnoredKeyFitsEveryTick",
     {1, 1, 1},
     {At(1.0, 4, 5), At(1.6, 6, 7), At(2.0, 8, 9)},
     6,
     8,
     {6, 7, 8}},
};

INSTANTIATE_TEST_SUITE_P(Keys, ReactionTest, ::testing::ValuesIn(kReactionCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SettledTest, NeedsTheFrameSeenOverTheWholeTimeInSpansTooShortToHideARun) {
  std::vector<Sample> standing;
  for (int i = 0; i <= 20; ++i) standing.push_back(At(1.0 + 0.02 * i, 9, 100 + i));
  EXPECT_TRUE(Settled(standing, 0.3));
  EXPECT_FALSE(Settled(standing, 0.5)) << "the samples span only 0.4 s";
  // A run of one frame a tick that came round to the same frame between two samples.
  const std::vector<Sample> round{At(1.0, 9, 100), At(1.5, 9, 124), At(1.51, 9, 124)};
  EXPECT_FALSE(Settled(round, 0.3));
  const std::vector<Sample> changed{At(1.0, 8, 99), At(1.2, 9, 100), At(1.5, 9, 101)};
  EXPECT_FALSE(Settled(changed, 0.4));
  // Where the later count may be twelve shows on, the span could hide a run of two a tick.
  std::vector<Sample> unsure{At(1.0, 9, 100), At(1.5, 9, 111)};
  EXPECT_TRUE(Settled(unsure, 0.3));
  unsure.back().shows_unsure = 1;
  EXPECT_FALSE(Settled(unsure, 0.3));
}

TEST(PaceTest, BoundsHoldWhenTheLastReadIsAnsweredLate) {
  // Four ticks a second, at 1.1, 1.35, 1.6, …; the last read, asked at 3.0, is answered only at
  // 3.7, and the server took its pixels after the tick at 3.1.
  std::vector<Sample> samples{At(1.0, 0, 0), At(1.5, 2, 2), At(2.0, 4, 4)};
  Sample late = At(3.0, 9, 9);
  late.answered = 3.7;
  samples.push_back(late);
  const Pace pace = PaceOf(samples);
  EXPECT_EQ(pace.ticks, 9);
  EXPECT_LE(pace.at_least, 4.0);
  EXPECT_GE(pace.at_most, 4.0);
  // Still narrow enough to tell the pace from half or one and a half times it.
  EXPECT_GT(pace.at_least, 2.0);
  EXPECT_LT(pace.at_most, 6.0);
}

TEST(PaceTest, TimeTheViewerWaitedForAProcessorDoesNotCountAgainstIt) {
  // One tick a second, but the viewer or its server waited 3 of the 4 seconds for a processor.
  std::vector<Sample> samples{At(1.0, 0, 0), At(5.0, 4, 4)};
  samples[1].starved = 3.0;
  EXPECT_GE(PaceOf(samples).at_most, 4.0);
  samples[1].starved = 0.0;
  EXPECT_LT(PaceOf(samples).at_most, 2.5);
}

TEST(PaceTest, TooFewSamplesBoundNothingAbove) {
  const Pace pace = PaceOf({At(1.0, 0, 0)});
  EXPECT_EQ(pace.ticks, 0);
  EXPECT_GT(pace.at_most, 1e9);
}

}  // namespace
}  // namespace orvinade::e2e
