// Picture1_KeyPress and the quit action.
#include <gtest/gtest.h>

#include "input/keyboard_commands.hpp"
#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

// Leaves n out because the caller checks it separately. Exact comparison of the floating-point
// fields is right here, as they must not have been touched at all.
bool SameRecordBesidesN(const StateRecord& a, const StateRecord& b) {
  return a.k == b.k && a.l == b.l && a.m == b.m && a.mm == b.mm && a.m1 == b.m1 && a.mm1 == b.mm1 &&
         a.n1 == b.n1 && a.nm == b.nm && a.yyy == b.yyy;
}

// Each row gets its own toolkit and form, so no key can influence the next. The empty call log
// also shows that these keys ask nothing of the toolkit.
TEST(KeyPress, TheKeyTableWritesOnlyTheCommandAndHandsTheCodeBack) {
  struct Row {
    const char* key;
    std::int16_t code;
    std::int16_t n_after;  // kUnchanged: the character is ignored
  };
  // Put into n before the key is sent, so an ignored key leaves 99 while '+' replaces it with
  // StartForward. It must differ from the command values, or a write could go unseen.
  constexpr std::int16_t kUnchanged = 99;
  const Row table[] = {
      {"-", '-', StartBackward},
      {"+", '+', StartForward},
      {"/", '/', StopOrStepBackward},
      {"*", '*', StopOrStepForward},
      {"space", ' ', StopOrStepForward},
      {"letter a", 'a', kUnchanged},
      {"letter P", 'P', kUnchanged},
      {"digit 5", '5', kUnchanged},
      {"Enter", 13, kUnchanged},
      {"Backspace", 8, kUnchanged},
      {"Tab", 9, kUnchanged},
      {"comma", ',', kUnchanged},
      {"e acute", 233, kUnchanged},
      {"a code above 0x7fff", static_cast<std::int16_t>(0xFF0B), kUnchanged},  // full-width plus
      {"NUL", 0, kUnchanged},
  };
  for (const Row& row : table) {
    FakeToolkit toolkit;
    CountingPassClock clock;
    Form1 form(toolkit, clock);
    form.n = kUnchanged;
    form.k = 42.0f;
    form.l = 7;
    form.nm = JogMode;
    form.yyy = 1.5f;
    // Taken after the fields are preset and before the key is handled, so any later difference
    // comes from the handler.
    const StateRecord before = form;
    std::int16_t code = row.code;
    form.Picture1_KeyPress(code);
    EXPECT_EQ(form.n, row.n_after) << row.key;
    EXPECT_EQ(code, row.code) << row.key;
    EXPECT_TRUE(SameRecordBesidesN(form, before)) << row.key;
    EXPECT_TRUE(toolkit.calls().empty()) << row.key;
  }
}

TEST(KeyPress, EscMakesTheWindowRequestThenEndsTheProcessWithStatusZero) {
  for (std::int16_t mode : {SpeedMode, JogMode}) {
    FakeToolkit toolkit;
    CountingPassClock clock;
    Form1 form(toolkit, clock);
    form.nm = mode;
    std::int16_t esc = kEscKey;
    // On the fake toolkit the end of the process surfaces as a ProcessEnded exception. An ordinary
    // return therefore means that the quit action let its caller carry on, which FAIL reports.
    try {
      form.Picture1_KeyPress(esc);
      FAIL() << "Esc returned";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.status, 0);
    }
    // The order matters as much as the count: the window request comes first, the process end
    // second.
    ASSERT_EQ(toolkit.calls().size(), 2u);
    EXPECT_EQ(toolkit.calls()[0].kind, FakeToolkit::CallKind::kWindowRequest);
    EXPECT_EQ(toolkit.calls()[1].kind, FakeToolkit::CallKind::kEndProcess);
    EXPECT_EQ(esc, kEscKey);
  }
}

TEST(KeyPress, EscWhileRunningEndsAtThePumpThatFollowsThePause) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  // Loading takes 23 pumps, so this is the fourth pump of the running phase, number 27. All three
  // keys wait at the same pump: '+' sets n, Esc ends the run, and '-' would have changed n to
  // StartBackward had it been handled.
  toolkit.AtPump(23 + 4, {KeyEvent{'+'}, KeyEvent{kEscKey}, KeyEvent{'-'}});
  // Pump 33 lies well beyond the Esc, so the four ticks expected below cannot result from this
  // stop.
  toolkit.StopAtPump(23 + 10);
  const RunOutcome outcome = RunOnFake(toolkit, form);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(toolkit.FramesPerTick(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(form.n, StartForward);  // the key after Esc was never delivered
}

// The quit action relies on its window request: when that fails, the end is not reached and the
// failure is reported as one, never as a clean exit.
TEST(KeyPress, AFailedWindowRequestGoesToTheFatalReportInsteadOfAnExit) {
  struct Case {
    const char* what;
    FakeEvent quit;
  };
  // Both ways of quitting are covered, the key and the double-click, and both must fail alike.
  const Case cases[] = {{"Esc", KeyEvent{kEscKey}}, {"double-click", DblClickEvent{}}};
  for (const Case& c : cases) {
    FakeToolkit toolkit;
    CountingPassClock clock;
    Form1 form(toolkit, clock);
    toolkit.FailWindowRequest("the window is gone");
    toolkit.AtPump(23 + 2, {c.quit});
    const RunOutcome outcome = RunOnFake(toolkit, form);
    EXPECT_EQ(outcome.exit_status, 1) << c.what;
    EXPECT_EQ(outcome.fatal_message, "the window is gone") << c.what;
    // Searches the whole log, since an end request at any point would contradict the reported
    // failure.
    for (const auto& call : toolkit.calls()) {
      EXPECT_NE(call.kind, FakeToolkit::CallKind::kEndProcess) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvinade::testing
