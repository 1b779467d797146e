// The activation sequence and the loop on the fake toolkit, and the counted pause of Delay.
#include <gtest/gtest.h>

#include <numeric>

#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

// These tests run the whole activation sequence and loop against a scripted toolkit and a clock
// that records pauses instead of waiting. Pump numbers are the time base: 23 pumps belong to
// loading, and after that each tick shows a frame, pauses and pumps once. Input scripted for a
// pump therefore arrives after that tick's frame and pause, and takes effect from the next tick.
// The last test calls Delay alone to pin down how k becomes a number of passes.
constexpr int kLoadingPumps = 23;

// The pump that ends tick t (t = 1 is the first tick).
constexpr int PumpOfTick(int t) {
  // Tick 1 ends at pump 24 and tick 30 at pump 53.
  return kLoadingPumps + t;
}

TEST(AnimationLoop, ShowsFrameZeroWhileLoadingThenOneFramePerTickAroundTheTurn) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.StopAtPump(PumpOfTick(30));
  ASSERT_TRUE(RunOnFake(toolkit, form).script_finished);

  const std::vector<int> shown = toolkit.ShownFrames();
  // One picture from loading plus one for each of the 30 ticks. Thirty ticks go past the end of
  // the 24 frames, so tick 24 shows frame 0 again and tick 30 shows frame 6.
  ASSERT_EQ(shown.size(), 31u);
  EXPECT_EQ(shown[0], 0);
  for (std::size_t t = 1; t <= 30; ++t)
    EXPECT_EQ(shown[t], static_cast<int>(t % 24)) << "tick " << t;
  // Every tick paced by the starting count, one pump after each pause.
  ASSERT_EQ(clock.pauses().size(), 30u);
  for (std::int64_t passes : clock.pauses()) EXPECT_EQ(passes, 1'000'001);
  EXPECT_FALSE(clock.out_of_order());
}

TEST(AnimationLoop, NothingPumpsBetweenTheLastLoadingPumpAndTheFirstTick) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.StopAtPump(PumpOfTick(1));
  RunOnFake(toolkit, form);
  const auto& calls = toolkit.calls();
  // … holder Image24, pump 23, show of the first tick, pump 24.
  ASSERT_GE(calls.size(), 4u);
  // Counted from the end, so the test does not depend on how many calls loading makes. Holder
  // names run one ahead of frame indices: Image2 is frame 1, the first tick's frame.
  const std::size_t last = calls.size() - 1;
  EXPECT_EQ(calls[last - 3].detail, "Image24");
  EXPECT_EQ(calls[last - 2].detail, "23");
  EXPECT_EQ(calls[last - 1].kind, FakeToolkit::CallKind::kShowPicture);
  EXPECT_EQ(calls[last - 1].detail, "Image2");
  EXPECT_EQ(calls[last].kind, FakeToolkit::CallKind::kPumpEvents);
}

TEST(AnimationLoop, CommandsAndPaceGivenWhileLoadingAreOverwrittenByTheLoopStart) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.AtPump(3, {KeyEvent{'-'}});
  // The move falls in speed mode and would shorten the pause if it lasted; the first pause is
  // still 1'000'001 passes, so the loop start sets k after loading.
  toolkit.AtPump(20, {MoveAtPixel(10, 10), KeyEvent{'/'}});
  toolkit.StopAtPump(PumpOfTick(3));
  RunOnFake(toolkit, form);
  EXPECT_EQ(toolkit.FramesPerTick(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(clock.pauses().front(), 1'000'001);
}

TEST(AnimationLoop, ACommandActsOnTheVeryNextTickAndANewPaceOnItsPause) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.AtPump(PumpOfTick(3), {KeyEvent{'+'}, MoveAtPixel(256, 192)});
  toolkit.StopAtPump(PumpOfTick(5));
  RunOnFake(toolkit, form);
  // The key arrives at the end of tick 3, so tick 4 jumps two frames, from 3 to 5, and tick 5 goes
  // on by one. Tick 3 had already paused when the move came, so 3938 passes, from k = 3937.5,
  // first appear on tick 4.
  EXPECT_EQ(toolkit.FramesPerTick(), (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(clock.pauses(),
            (std::vector<std::int64_t>{1'000'001, 1'000'001, 1'000'001, 3938, 3938}));
}

TEST(AnimationLoop, AStoppedModelHasItsFrameShownAgainOnEveryTick) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  // The '+' has to come first: in the initial run both direction flags are 0, and a stop-or-step
  // command would then move one frame instead of stopping.
  toolkit.AtPump(PumpOfTick(2), {KeyEvent{'+'}});
  toolkit.AtPump(PumpOfTick(3), {KeyEvent{'*'}});
  toolkit.StopAtPump(PumpOfTick(6));
  RunOnFake(toolkit, form);
  EXPECT_EQ(toolkit.FramesPerTick(), (std::vector<int>{1, 2, 4, 4, 4, 4}));
}

TEST(AnimationLoop, AFramePositionOutsideTheTurnGoesToTheFatalReport) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  // A damaged state record: the loop must refuse the position, not show some other frame.
  toolkit.OnEveryPump([&form](int pump) {
    if (pump == PumpOfTick(2)) {
      form.l = 30;
      // Idle keeps the next tick from moving the position, so the 30 reaches the frame lookup
      // unchanged and can be found in the message.
      form.n = Idle;
    }
  });
  toolkit.StopAtPump(PumpOfTick(5));
  const RunOutcome outcome = RunOnFake(toolkit, form);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_NE(outcome.fatal_message.find("frame index 30"), std::string::npos)
      << outcome.fatal_message;
  EXPECT_EQ(toolkit.FramesPerTick(), (std::vector<int>{1, 2}));
}

TEST(Delay, MakesFloorOfKPlusOnePassesThenExactlyOnePump) {
  struct Case {
    float k;
    std::int64_t passes;
  };
  // Rounding is towards minus infinity, not towards zero: -0.5 becomes -1 and gives 0 passes,
  // where truncation would give 1. A pause of no passes is still started and still followed by its
  // pump.
  const Case cases[] = {{-1.0f, 0}, {-0.5f, 0},      {0.0f, 1},          {0.5f, 1},
                        {2.5f, 3},  {3937.5f, 3938}, {80'000.0f, 80'001}};
  for (const Case& c : cases) {
    FakeToolkit toolkit;
    CountingPassClock clock;
    Form1 form(toolkit, clock);
    form.k = c.k;
    form.Delay();
    ASSERT_EQ(clock.pauses().size(), 1u) << c.k;
    EXPECT_EQ(clock.pauses()[0], c.passes) << "k = " << c.k;
    EXPECT_FALSE(clock.out_of_order());
    EXPECT_EQ(toolkit.pumps(), 1) << c.k;
  }
}

}  // namespace
}  // namespace orvinade::testing
