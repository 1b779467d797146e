// The pointer handlers: speed mode, jog mode, the click's snapshot and restore, the double-click.
#include <gtest/gtest.h>

#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "toolkit/window_layout.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

// These tests drive the pointer handlers of a Form1 and read the result from its state fields. A
// click switches nm between SpeedMode, where a move sets only k from the position, and JogMode,
// where a move writes a step command to n, a fixed k and its own height to yyy. googletest builds
// a new fixture for each test, so each one begins in speed mode with yyy at 0. The handlers are
// called directly, except for the double-click, which has to travel through the toolkit's pump
// because it ends in an exception.
class PointerTest : public ::testing::Test {
 protected:
  void Move(const MoveEvent& move) {
    // The handler is given the copy's fields, so `move` stays untouched as the reference for the
    // checks below; they would catch a handler that writes through its arguments.
    MoveEvent copy = move;
    form.Picture1_MouseMove(copy.button, copy.shift, copy.X, copy.Y);
    // Handlers never change what they are passed.
    EXPECT_EQ(copy.X, move.X);
    EXPECT_EQ(copy.Y, move.Y);
    EXPECT_EQ(copy.button, move.button);
    EXPECT_EQ(copy.shift, move.shift);
  }

  FakeToolkit toolkit;
  CountingPassClock clock;
  // Must stay below toolkit and clock: members are initialised in declaration order, and the form
  // is constructed from both.
  Form1 form{toolkit, clock};
};

// Button and shift state ride along in every row: they must change nothing, in either mode.
TEST_F(PointerTest, SpeedModeSetsThePaceFromThePosition) {
  struct Case {
    const char* what;
    int x, y;
    std::int16_t button, shift;
    float k;
  };
  // The expected k follows the product of the two pixel coordinates: 256 * 192 = 49152 gives
  // 3937.5, so -20 * 100 = -2000 gives about -160.2. One negative coordinate makes k negative, two
  // make it positive again, and a zero in either gives 0.
  const Case cases[] = {
      {"top-left inner pixel", 0, 0, 0, 0, 0.0f},
      {"centre of the frame", 256, 192, 0, 0, 3937.5f},
      {"last inner pixel in the window", 507, 381, 0, 0, 15474.345703125f},
      {"left edge: as fast as the loop runs", 0, 300, 0, 0, 0.0f},
      {"left of the inner surface", -20, 100, 0, 0, -160.21728515625f},
      {"above it, button held", 100, -3, 1, 0, -24.0325927734375f},
      {"both negative", -4, -4, 0, 0, 1.28173828125f},
      {"left button and shift", 256, 192, 1, 1, 3937.5f},
      {"right button and control", 256, 192, 2, 2, 3937.5f},
      {"all buttons and keys", 507, 381, 7, 7, 15474.345703125f},
  };
  for (const Case& c : cases) {
    form.n = Running;
    // No row expects -1, so a handler that left k alone would fail the row.
    form.k = -1.0f;
    MoveEvent move = MoveAtPixel(c.x, c.y, c.button);
    move.shift = c.shift;
    Move(move);
    EXPECT_EQ(form.k, c.k) << c.what;
    EXPECT_EQ(form.n, Running) << c.what;
    EXPECT_EQ(form.yyy, 0.0f) << c.what;
    EXPECT_EQ(form.nm, SpeedMode) << c.what;
  }
}

TEST_F(PointerTest, JogModeStepsByTheVerticalDirection) {
  form.Picture1_Click();
  ASSERT_EQ(form.nm, JogMode);
  struct Step {
    const char* what;
    int x, y;
    std::int16_t button, shift;
    std::int16_t n;
  };
  // The rows depend on their order, because yyy carries each row's height into the next
  // comparison. Equal heights count as forward: "sideways" stays at 50 and still steps forward,
  // and only a smaller y, such as 49 after 50, steps backward.
  const Step steps[] = {
      {"first jog move ever compares with 0", 400, 0, 0, 0, StopOrStepForward},
      {"down", 400, 50, 0, 0, StopOrStepForward},
      {"sideways", 10, 50, 0, 0, StopOrStepForward},
      {"up", 10, 49, 0, 0, StopOrStepBackward},
      {"up again, button held", 300, 10, 1, 0, StopOrStepBackward},
      {"down, shift down", 300, 11, 0, 1, StopOrStepForward},
      {"up, every button and key", 300, 5, 7, 7, StopOrStepBackward},
      {"above the picture area, button held", 300, -30, 1, 0, StopOrStepBackward},
      {"back down from there", 300, 0, 0, 0, StopOrStepForward},
  };
  for (const Step& step : steps) {
    // Only n and k are reset between rows; resetting yyy as well would make each row compare with
    // 0 instead of the row before.
    form.n = Idle;
    form.k = -1.0f;
    MoveEvent move = MoveAtPixel(step.x, step.y, step.button);
    move.shift = step.shift;
    Move(move);
    EXPECT_EQ(form.n, step.n) << step.what;
    EXPECT_EQ(form.k, 80'000.0f) << step.what;
    EXPECT_EQ(form.yyy, layout::UserY(step.y)) << step.what;
  }
}

TEST_F(PointerTest, TheLastJogPositionSurvivesLeavingAndReenteringJogMode) {
  form.Picture1_Click();
  Move(MoveAtPixel(100, 200));
  form.Picture1_Click();
  Move(MoveAtPixel(100, 10));  // speed mode: yyy is left alone
  EXPECT_EQ(form.yyy, layout::UserY(200));
  form.Picture1_Click();
  // 150 lies above 200, hence backward. Had the speed-mode move stored its 10, the same move would
  // count as downward and step forward.
  Move(MoveAtPixel(100, 150));  // above the last jog position, below the click's
  EXPECT_EQ(form.n, StopOrStepBackward);
}

TEST_F(PointerTest, TheClickIntoJogModeSnapshotsAndTheClickOutRestores) {
  form.n = StartForward;
  form.m = 0;
  form.mm = 1;
  form.k = 500.0f;
  form.Picture1_Click();
  EXPECT_EQ(form.nm, JogMode);
  EXPECT_EQ(form.n1, StartForward);
  EXPECT_EQ(form.m1, 0);
  EXPECT_EQ(form.mm1, 1);
  EXPECT_EQ(form.n, StartForward);  // copies: the running state is kept
  EXPECT_EQ(form.mm, 1);
  EXPECT_EQ(form.k, 500.0f);

  // All three restored fields get values that differ from the snapshot, so the second click must
  // really write them back. The 9 in l has no counterpart in the snapshot and has to survive,
  // which means leaving jog mode does not move the model back to an earlier frame.
  form.n = Idle;
  form.m = 1;
  form.mm = 0;
  form.l = 9;
  form.Picture1_Click();
  EXPECT_EQ(form.nm, SpeedMode);
  EXPECT_EQ(form.n, StartForward);
  EXPECT_EQ(form.m, 0);
  EXPECT_EQ(form.mm, 1);
  EXPECT_EQ(form.l, 9);
  EXPECT_EQ(form.n1, StartForward);  // the snapshot keeps its values
  EXPECT_EQ(form.mm1, 1);
}

TEST_F(PointerTest, TheDoubleClickTogglesWithItsFirstPressThenEndsTheProcess) {
  toolkit.Attach(form);
  // The third event is there to be lost: the double-click throws out of PumpEvents first. If it
  // were delivered, it would switch nm back to SpeedMode and fail the check below.
  toolkit.AtPump(1, {ClickEvent{}, DblClickEvent{}, ClickEvent{}});
  form.n = StartBackward;
  try {
    toolkit.PumpEvents();
    FAIL() << "the double-click returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_EQ(form.nm, JogMode);  // only the click before the double-click was delivered
  EXPECT_EQ(form.n1, StartBackward);
  const auto& calls = toolkit.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, FakeToolkit::CallKind::kWindowRequest);
  EXPECT_EQ(calls[2].kind, FakeToolkit::CallKind::kEndProcess);
}

}  // namespace
}  // namespace orvinade::testing
