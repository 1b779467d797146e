// The viewer under a click-to-focus window manager while another window has the keyboard focus:
// the click that hands the viewer the focus is a click like any other, so a double-click there
// quits at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// xmessage names its window after itself.
constexpr const char* kOtherName = "xmessage";

class UnfocusedWindowTest : public ViewerTest {
 protected:
  XServerOptions ServerOptions() const override { return {.depth = 24, .window_manager = true}; }
};

// Whether the keyboard focus is on the other program's window, and not on the viewer's.
bool OtherHasFocus(ViewerSession& s) {
  const Window focused = FocusedWindow(s.display());
  if (focused == None || focused == PointerRoot || focused == s.window()) return false;
  return TextProperty(s.display(), focused, "WM_NAME") == std::string(kOtherName);
}

TEST_F(UnfocusedWindowTest, DoubleClickOnThePictureQuits) {
  ViewerSession& s = session();
  ASSERT_EQ(FocusedWindow(s.display()), s.window()) << "the viewer did not have the focus first";
  // In the far corner, away from the viewer, which the window manager placed at the top left.
  ChildProcess other({.argv = {"xmessage", "-geometry", "-0-0", "another window"},
                      .env = s.server().ClientEnv(),
                      .capture_stderr = true});
  auto other_focused = [&s](const std::vector<Sample>&) { return OtherHasFocus(s); };
  ASSERT_TRUE(s.WatchUntil(other_focused).met)
      << "the other window never took the focus; xmessage: " << other.Stderr();

  // Moving onto the picture does not take the focus under click-to-focus; the press must.
  s.MoveTo(200, 200);
  ASSERT_TRUE(OtherHasFocus(s)) << "the pointer's move alone moved the focus";
  ASSERT_TRUE(s.viewer().Running()) << s.Diagnostics();

  const double sent = s.Now();
  const double starved = s.Starved();
  s.DoubleClick();
  const Watched ending = s.WatchUntilExit();
  ASSERT_TRUE(ending.met) << "still running " << kPatience
                          << " s after the double-click:" << Describe(ending.samples);
  EXPECT_LT(s.Now() - sent - (s.Starved() - starved), kQuitTime);
  const auto status = s.WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
}

}  // namespace
}  // namespace orvinade::e2e
