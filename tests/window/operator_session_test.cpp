// Scripted operator sessions on the fake toolkit, checked frame by frame and tick by tick.
#include <gtest/gtest.h>

#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

constexpr int PumpOfTick(int t) {
  return 23 + t;
}

struct Session {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form{toolkit, clock};

  Session& At(int pump, std::vector<FakeEvent> events) {
    toolkit.AtPump(pump, std::move(events));
    return *this;
  }
  std::vector<int> Ticks(int count) {
    toolkit.StopAtPump(PumpOfTick(count));
    RunOnFake(toolkit, form);
    return toolkit.FramesPerTick();
  }
};

using Frames = std::vector<int>;

TEST(OperatorSession, PlusThenSlashInOnePumpActsAsSlashAlone) {
  Session both;
  both.At(PumpOfTick(3), {KeyEvent{'+'}, KeyEvent{'/'}});
  Session slash;
  slash.At(PumpOfTick(3), {KeyEvent{'/'}});
  const Frames frames = both.Ticks(6);
  EXPECT_EQ(frames, slash.Ticks(6));
  EXPECT_EQ(frames, (Frames{1, 2, 3, 2, 2, 2}));  // the initial run steps back once, then stops
}

// Keys and jog moves both write the command: whichever the pump delivers last is carried out.
TEST(OperatorSession, AKeyAndAJogMoveInOnePumpTheLaterOneWins) {
  struct Case {
    const char* what;
    std::vector<FakeEvent> pump;
    Frames frames;
  };
  const Case cases[] = {
      {"move after +: one step, then stopped",
       {KeyEvent{'+'}, MoveAtPixel(100, 100)},
       {1, 2, 3, 4, 4, 4}},
      {"+ after the move: the forward start",
       {MoveAtPixel(100, 100), KeyEvent{'+'}},
       {1, 2, 3, 5, 6, 7}},
      {"upward move after -: one step back",
       {KeyEvent{'-'}, MoveAtPixel(100, 0)},
       {1, 2, 3, 4, 4, 4}},
      {"- after the move: the backward start",
       {MoveAtPixel(100, 100), KeyEvent{'-'}},
       {1, 2, 3, 1, 0, 23}},
  };
  for (const Case& c : cases) {
    Session s;
    s.At(PumpOfTick(1), {ClickEvent{}}).At(PumpOfTick(3), c.pump);
    EXPECT_EQ(s.Ticks(6), c.frames) << c.what;
  }
}

TEST(OperatorSession, ReversingJumpsTwoFrames) {
  Session s;
  s.At(PumpOfTick(1), {KeyEvent{'+'}})      // 1, then 3 4 5
      .At(PumpOfTick(4), {KeyEvent{'-'}})   // back: 3 2 1
      .At(PumpOfTick(7), {KeyEvent{'+'}});  // forward: 3 4
  EXPECT_EQ(s.Ticks(9), (Frames{1, 3, 4, 5, 3, 2, 1, 3, 4}));
}

TEST(OperatorSession, AStopOrStepWhileStoppedStepsExactlyOneFrame) {
  Session s;
  s.At(PumpOfTick(2), {KeyEvent{'+'}})
      .At(PumpOfTick(3), {KeyEvent{' '}})                  // stops a started model where it stands
      .At(PumpOfTick(5), {KeyEvent{'*'}})                  // one step forward
      .At(PumpOfTick(7), {KeyEvent{'/'}})                  // one step back
      .At(PumpOfTick(8), {KeyEvent{'/'}, KeyEvent{'/'}});  // twice in one pump: still one step
  EXPECT_EQ(s.Ticks(10), (Frames{1, 2, 4, 4, 4, 5, 5, 4, 3, 3}));
}

TEST(OperatorSession, JoggingTurnsTheModelByHandAndTheSecondClickRestoresTheRun) {
  Session s;
  s.At(PumpOfTick(2), {KeyEvent{'+'}})
      .At(PumpOfTick(3), {ClickEvent{}})           // jog mode; the run goes on at its pace
      .At(PumpOfTick(4), {MoveAtPixel(100, 100)})  // stops the run
      .At(PumpOfTick(5), {MoveAtPixel(100, 120)})  // down: forward
      .At(PumpOfTick(6), {MoveAtPixel(100, 90), MoveAtPixel(100, 80)})  // up twice: one back
      .At(PumpOfTick(7), {MoveAtPixel(100, 80)})                        // sideways: forward
      .At(PumpOfTick(8), {ClickEvent{}});                               // back to the forward run
  EXPECT_EQ(s.Ticks(11), (Frames{1, 2, 4, 5, 5, 6, 5, 6, 7, 8, 9}));
  // Jog moves pace at 80,000; the restore keeps that pace until a move in speed mode.
  EXPECT_EQ(s.clock.pauses()[5], 80'001);
  EXPECT_EQ(s.clock.pauses()[9], 80'001);
}

TEST(OperatorSession, ASnapshotTakenWhileLoadingStopsTheModelWhenRestored) {
  Session s;
  s.At(5, {ClickEvent{}}).At(PumpOfTick(3), {ClickEvent{}});
  EXPECT_EQ(s.Ticks(6), (Frames{1, 2, 3, 3, 3, 3}));
}

TEST(OperatorSession, AnOddNumberOfClicksWhileLoadingStartsTheAnimationInJogMode) {
  Session s;
  s.At(2, {ClickEvent{}}).At(9, {ClickEvent{}, ClickEvent{}});
  s.At(PumpOfTick(2), {MoveAtPixel(50, 60)});
  const Frames frames = s.Ticks(5);
  EXPECT_EQ(s.form.nm, JogMode);
  EXPECT_EQ(frames, (Frames{1, 2, 3, 3, 3}));  // the first move steps forward from the initial run
  EXPECT_EQ(s.clock.pauses()[2], 80'001);
}

TEST(OperatorSession, ASnapshotHoldingAPendingCommandCarriesItOutAfterTheRestore) {
  Session s;
  s.At(PumpOfTick(2), {KeyEvent{'-'}, ClickEvent{}})  // the command also acts on the next tick
      .At(PumpOfTick(4), {KeyEvent{'*'}})             // stop
      .At(PumpOfTick(5), {ClickEvent{}});             // restore: StartBackward again
  EXPECT_EQ(s.Ticks(7), (Frames{1, 2, 0, 23, 23, 21, 20}));
}

}  // namespace
}  // namespace orvinade::testing
