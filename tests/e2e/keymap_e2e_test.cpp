// Other clients changing the keymap under the running viewer: a storm of changes from typers of
// characters the layout lacks leaves it no bigger and quick to quit, and a key pressed after a
// change is read with the new keymap and with the modifiers it was pressed with.
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None) would take.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// Characters the default layout lacks: xdotool binds each to a spare keycode before it presses
// it and unbinds it after, so that every one of them is two keymap changes.
constexpr const char* kMissingCharacters = "é€ßø…";
constexpr int kTyperRepeats = 40;  // one typer's run types the characters this many times
constexpr int kTypers = 4;
constexpr double kStormTime = 20.0;
// How far the resident size may grow over the storm: the allocator's own slack, not a queue of
// notices or a keymap kept per notice.
constexpr long kGrowthKiB = 2048;
// How soon Esc ends the viewer while the storm goes on: its pause, one pump and the quit.
constexpr double kEscUnderStormTime = 1.0;

std::string TyperText() {
  std::string text;
  for (int i = 0; i < kTyperRepeats; ++i) text += kMissingCharacters;
  return text;
}

// xdotool typing the missing characters into the focused window without a pause between them,
// so that the changes come faster than the viewer could read a keymap after each.
ChildProcess StartTyper(const ViewerSession& s) {
  EnvChanges env = s.server().ClientEnv();
  env["LC_ALL"] = "C.UTF-8";  // xdotool reads its text in the locale's encoding
  return ChildProcess({.argv = {"xdotool", "type", "--delay", "0", TyperText()},
                       .env = env,
                       .capture_stderr = true});
}

// Keeps `kTypers` typers going, each started again when its run ends.
class Storm {
 public:
  explicit Storm(const ViewerSession& session) : s_(session) {}

  // Returns after `seconds`, or once the viewer has ended; the typers still run.
  void Run(ChildProcess& viewer, double seconds) {
    const double end = s_.Now() + seconds;
    while (s_.Now() < end && viewer.Running()) {
      for (std::optional<ChildProcess>& typer : typers_) {
        if (typer) {
          const auto status = typer->WaitFor(std::chrono::milliseconds(0));
          if (!status) continue;
          if (status->exited && status->code == 0) {
            ++runs_;
          } else {
            failure_ = "xdotool failed with " + status->Describe() + ": " + typer->Stderr();
          }
        }
        typer.emplace(StartTyper(s_));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Ends the typers that still run.
  void Stop() {
    for (std::optional<ChildProcess>& typer : typers_) typer.reset();
  }

  // Runs that typed all their text.
  int runs() const { return runs_; }
  const std::string& failure() const { return failure_; }

 private:
  const ViewerSession& s_;
  std::array<std::optional<ChildProcess>, kTypers> typers_;
  int runs_ = 0;
  std::string failure_;
};

// Starts a forward run and sees it go: a run can only show after a pump that came after the key,
// and that pump handled everything sent before it.
bool Drain(ViewerSession& s) {
  s.Key("plus");
  // The first change may be drawn before the key, the second before its pump; the third is
  // drawn after a pump that came after the key.
  return s.WatchForChanges(3).met;
}

using KeymapStormTest = ViewerTest;

TEST_F(KeymapStormTest, FourTypersLeaveItNoBiggerAndEscActsWithinASecond) {
  ViewerSession& s = session();
  // One run first, so that what the first keymap changes allocate is in the baseline.
  ChildProcess warm_up = StartTyper(s);
  const auto typed = warm_up.WaitFor(std::chrono::seconds(static_cast<int>(kPatience)));
  ASSERT_TRUE(typed && typed->exited && typed->code == 0)
      << "the warm-up typer failed: " << warm_up.Stderr();
  ASSERT_TRUE(Drain(s)) << "not running after the warm-up; " << s.Diagnostics();
  const auto before = s.viewer().ResidentKiB();
  ASSERT_TRUE(before.has_value());

  Storm storm(s);
  storm.Run(s.viewer(), kStormTime);
  ASSERT_TRUE(s.viewer().Running()) << "ended during the storm";
  const auto after = s.viewer().ResidentKiB();
  ASSERT_TRUE(after.has_value());

  // Esc while the typers go on.
  const double sending = s.Now();
  s.Key("Escape");
  const double sent = s.Now();  // the key is in the server once xdotool has returned
  const double starved = s.Starved();
  const Watched ending = s.WatchUntilExit();
  const double ended = s.Now();
  const double held_up = s.Starved() - starved;
  const auto status = s.WaitForExit(std::chrono::milliseconds(0));
  storm.Stop();

  RecordProperty("typer_runs", storm.runs());
  RecordProperty("resident_kib_before", std::to_string(*before));
  RecordProperty("resident_kib_after", std::to_string(*after));
  RecordProperty("esc_seconds", std::to_string(ended - sent));
  EXPECT_EQ(storm.failure(), "");
  // Each typer finished a run: the storm was there, however slow the machine.
  EXPECT_GE(storm.runs(), kTypers) << "the storm itself fell short";

  ASSERT_TRUE(status.has_value()) << "Esc did not end it within " << kPatience
                                  << " s:" << Describe(ending.samples);
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  // Time in which the viewer or its server waited for a processor is the machine's, not theirs.
  EXPECT_LE(ended - sent - held_up, kEscUnderStormTime)
      << "Esc took " << ended - sent << " s after it was sent, " << held_up
      << " s of it waiting for a processor (xdotool took " << sent - sending << " s to send it)";
  // Under AddressSanitizer the resident size is mostly the sanitizer's (its quarantine of freed
  // blocks), so the growth is measured only on a plain build, where it is the viewer's own.
  if (!ViewerSanitized()) {
    EXPECT_LE(*after, *before + kGrowthKiB)
        << "resident size grew from " << *before << " KiB to " << *after << " KiB";
  }
}

// Gives `keycode` these keysyms (the unshifted first), and waits until the server has them.
void MapKey(Display* display, int keycode, std::vector<KeySym> keysyms) {
  XChangeKeyboardMapping(display, keycode, static_cast<int>(keysyms.size()), keysyms.data(), 1);
  XSync(display, False);
}

// Keycodes of the server's default layout, where 24 is "q" and 35 the key right of "p".
constexpr int kQKey = 24;
constexpr int kRightOfPKey = 35;

struct KeymapChangeCase {
  const char* name;
  // Changes the keymap and presses a key that is "+" only with the keymap and modifiers as
  // changed: with the old ones it is a character the viewer ignores.
  std::function<void(ViewerSession&)> change_and_press;
};

void PrintTo(const KeymapChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class KeymapChangeTest : public ViewerTestWithParam<KeymapChangeCase> {};

TEST_P(KeymapChangeTest, TheKeyAfterItIsReadWithTheNewKeymap) {
  ViewerSession& s = session();
  // A standing model, so that "+" shows as the start of a run and anything else as nothing.
  s.Key("space");
  ASSERT_TRUE(s.SettledFrame(1.0).has_value()) << "space did not stop the model";

  GetParam().change_and_press(s);
  if (HasFatalFailure()) return;
  const double pressed = s.Now();
  const Watched run = s.WatchForChanges(3);
  ASSERT_TRUE(run.met) << "the key did not start a run:" << Describe(run.samples);
  for (const Change& c : ChangesAfter(run.samples, pressed)) {
    EXPECT_GT(c.step, 0) << "moved " << c.step << " at " << c.t << ":" << Describe(run.samples);
  }
}

const KeymapChangeCase kKeymapChangeCases[] = {
    {"KeyRemappedByAnotherClient",
     [](ViewerSession& s) {
       MapKey(s.display(), kQKey, {XK_plus});
       s.Key(std::to_string(kQKey));
     }},
    // The Shift pressed after the change may come while the keymap is still to be read.
    {"ShiftedKeyRightAfterTheChange",
     [](ViewerSession& s) {
       MapKey(s.display(), kQKey, {XK_q, XK_plus});
       s.Key("shift+" + std::to_string(kQKey));
     }},
    // The Shift pressed before the change is let go before the viewer gets round to the key: the
    // key still counts as shifted.
    {"ShiftHeldAcrossTheChange",
     [](ViewerSession& s) {
       s.Xdotool({"keydown", "shift"});
       MapKey(s.display(), kQKey, {XK_q, XK_plus});
       s.Xdotool({"key", std::to_string(kQKey), "keyup", "shift"});
     }},
    // A whole new keymap: on the German layout the key right of "p" is "+".
    {"NewLayout",
     [](ViewerSession& s) {
       RunTool({"setxkbmap", "-layout", "de"}, s.server().ClientEnv());
       s.Key(std::to_string(kRightOfPKey));
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, KeymapChangeTest, ::testing::ValuesIn(kKeymapChangeCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
