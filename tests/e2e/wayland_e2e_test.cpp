// The viewer as an operator meets it on a Wayland desktop without XWayland: a private headless
// sway per test, keys typed with wtype, the close request sent with swaymsg, the compositor
// killed under it, and the frames read back with grim; where the run is judged, against the
// pictures the viewer asked sway to show as libwayland logs them. Each scenario skips, saying
// why, where sway, wtype or grim is missing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compositor_fixture.hpp"
#include "process_trace.hpp"
#include "report_verdict.hpp"
#include "sway_session.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

namespace orvinade::e2e {
namespace {

using WaylandTest = CompositorTest<SwaySession>;

TEST_F(WaylandTest, TheWindowIsFloatingWithItsCaptionAndDesktopId) {
  const std::string tree = session().Swaymsg({"-t", "get_tree"});
  // swaymsg writes "/" as "\/" in its JSON.
  std::string caption;
  for (const char c : std::string_view(kCaption))
    caption += c == '/' ? std::string("\\/") : std::string(1, c);
  EXPECT_NE(tree.find("\"name\": \"" + caption + "\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"app_id\": \"orvinade\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"type\": \"floating_con\""), std::string::npos) << tree;
}

// The run judged on what the viewer asked sway to show as well as on the screen: the counts say
// how many ticks lie between two samples, however late grim answered.
class WaylandRunTest : public WaylandTest {
 protected:
  // libwayland logs the viewer's requests onto its stderr, for the samples' counts.
  void Launch(SwaySession& fresh) override { fresh.LaunchLogged(); }
};

// A quarter second a tick, with room for the reads' own times.
constexpr double kSlowestStartingRate = 1 / 0.31;
constexpr double kFastestStartingRate = 1 / 0.19;
// The run is judged over this many ticks at least.
constexpr long kStartingTicks = 16;

TEST_F(WaylandRunTest, TheFramesRunForwardAtAQuarterSecondEach) {
  const Watched run = session().WatchUntil(
      [](const std::vector<Sample>& seen) {
        return seen.back().shows - (seen.front().shows + seen.front().shows_unsure) >=
               kStartingTicks;
      },
      2 * kPatience);
  const std::vector<Sample>& samples = run.samples;
  ASSERT_TRUE(run.met) << "not " << kStartingTicks << " ticks:" << Describe(samples);
  EXPECT_EQ(Unrecognised(samples), 0) << Describe(samples);
  if (const auto span = FirstNotMoving(samples, 1)) {
    ADD_FAILURE() << "not one frame on a tick: " << Describe(*span)
                  << "; frames:" << Describe(samples);
  }
  const Pace pace = PaceOf(samples);
  EXPECT_GE(pace.at_most, kSlowestStartingRate) << Describe(pace) << ":" << Describe(samples);
  EXPECT_LE(pace.at_least, kFastestStartingRate) << Describe(pace) << ":" << Describe(samples);
}

TEST_F(WaylandRunTest, KeysStopAndStepTheModel) {
  SwaySession& s = session();
  s.Wtype({"/"});
  const std::optional<int> stopped = s.SettledFrame(1.5);
  ASSERT_TRUE(stopped.has_value()) << "the model did not stop";
  // Each step seen leaving the frame it stood on, so that a viewer slow to take the key in is not
  // taken for one that ignored it.
  s.Wtype({"*"});
  const Watched left = s.WatchUntilNot(*stopped);
  ASSERT_TRUE(left.met) << "\"*\" did not step:" << Describe(left.samples);
  const std::optional<int> stepped = s.SettledFrame(1.5);
  ASSERT_TRUE(stepped.has_value());
  EXPECT_EQ(StepBetween(*stopped, *stepped), 1);
  s.Wtype({"-k", "KP_Divide"});
  const Watched returned = s.WatchUntilNot(*stepped);
  ASSERT_TRUE(returned.met) << "the keypad's \"/\" did not step:" << Describe(returned.samples);
  const std::optional<int> back = s.SettledFrame(1.5);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(StepBetween(*stepped, *back), -1);
}

TEST_F(WaylandTest, EscEndsTheViewerWithStatus0) {
  session().Wtype({"-k", "Escape"});
  const auto status = session().viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running after Esc";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(session().viewer().Stderr(), "");
}

TEST_F(WaylandTest, TheCloseRequestEndsTheViewerWithStatus0) {
  session().Swaymsg({"[app_id=orvinade]", "kill"});
  const auto status = session().viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running after the close request";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(session().viewer().Stderr(), "");
}

TEST_F(WaylandTest, AKilledCompositorEndsTheViewerWithOneLineAndStatus1) {
  session().compositor().Kill();
  const auto status = session().viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running without its compositor";
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  const std::string err = session().viewer().Stderr();
  EXPECT_NE(err.find("compositor"), std::string::npos) << err;
  ExpectOneReportLine(err);
}

TEST_F(WaylandTest, OneThreadRunsOnceTheWindowShows) {
  const long pid = session().viewer().pid();
  EXPECT_EQ(Threads(pid), std::vector<long>{pid});
}

// sway draws the frame itself, so libdecor's drawing plugin (cairo, pango, fonts) stays unloaded.
TEST_F(WaylandTest, NoFramePluginIsLoadedWhereTheCompositorDecorates) {
  const std::string text = MemoryMaps(session().viewer().pid());
  ASSERT_NE(text.find("libwayland-client"), std::string::npos) << text;
  EXPECT_EQ(text.find("libdecor-cairo"), std::string::npos);
  EXPECT_EQ(text.find("libpango"), std::string::npos);
}

// The choice of display: Wayland first, X11 when the compositor is not there, one line for both.
TEST(DisplayChoice, WithBothSetTheViewerUsesWayland) {
  if (const auto why = SwaySession::Unavailable()) GTEST_SKIP() << *why;
  XServer x;
  SwaySession s;
  s.Launch({{"DISPLAY", x.display_name()}});  // its frames come on sway's screen
  EXPECT_NE(s.Swaymsg({"-t", "get_tree"}).find("\"app_id\": \"orvinade\""), std::string::npos);
}

TEST(DisplayChoice, ADeadWaylandDisplayFallsBackToX11) {
  XServer x;
  EnvChanges env = x.ClientEnv();
  env["WAYLAND_DISPLAY"] = "orvinade-no-compositor-here";
  ChildProcess viewer({.argv = {ViewerProgram()}, .env = env, .capture_stderr = true});
  bool shown = false;
  for (int i = 0; i < 200 && !shown && viewer.Running(); ++i) {
    shown = !ViewableTopLevels(x.display()).empty();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(shown) << "no window on the X display: " << viewer.Stderr();
}

TEST(DisplayChoice, WithNeitherOneLineNamesBothCauses) {
  const std::string no_both = "orvinade: no display to show the window on: ";
  const std::string no_compositor =
      "cannot connect to the Wayland compositor \"orvinade-no-compositor-here\": ";
  const std::string no_x_server = "cannot open the X display \":64999\": no X server is running";
  const std::string no_runtime_dir = "XDG_RUNTIME_DIR is invalid or not set in the environment";
  const std::string no_display = ", and DISPLAY is not set, so there is no X display";
  const std::string runtime_dir = std::filesystem::temp_directory_path().string();
  const struct {
    const char* wayland;      // nullptr: unset
    const char* display;      // nullptr: unset
    const char* runtime_dir;  // nullptr: unset; "-": a folder where no compositor listens
    std::string starts;
    std::vector<std::string> says;
  } cases[] = {
      {nullptr,
       nullptr,
       "-",
       no_both,
       {"WAYLAND_DISPLAY is not set", "DISPLAY is not set, so there is no X display"}},
      {"orvinade-no-compositor-here",
       nullptr,
       "-",
       no_both,
       {no_compositor + "No such file or directory" + no_display}},
      {"orvinade-no-compositor-here",
       ":64999",
       "-",
       no_both,
       {no_compositor + "No such file or directory, and " + no_x_server}},
      // libwayland's own line, which it ends with a full stop, is a clause of the one sentence.
      {"orvinade-no-compositor-here",
       nullptr,
       nullptr,
       no_both,
       {no_compositor + no_runtime_dir + no_display}},
      {"orvinade-no-compositor-here",
       ":64999",
       nullptr,
       no_both,
       {no_compositor + no_runtime_dir + ", and " + no_x_server}},
      // Without WAYLAND_DISPLAY nobody asked for Wayland: the X report stands alone.
      {nullptr, ":64999", "-", "orvinade: " + no_x_server, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wayland ? c.wayland : "unset") + " / " +
                 (c.display ? c.display : "unset") + " / " +
                 (c.runtime_dir ? c.runtime_dir : "unset"));
    EnvChanges env;
    env["WAYLAND_DISPLAY"] =
        c.wayland ? std::optional<std::string>(c.wayland) : std::optional<std::string>();
    env["DISPLAY"] =
        c.display ? std::optional<std::string>(c.display) : std::optional<std::string>();
    env["XDG_RUNTIME_DIR"] =
        c.runtime_dir ? std::optional<std::string>(runtime_dir) : std::optional<std::string>();
    ChildProcess viewer({.argv = {ViewerProgram()}, .env = env, .capture_stderr = true});
    const auto status = viewer.WaitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
    const std::string err = viewer.Stderr();
    EXPECT_EQ(err.rfind(c.starts, 0), 0u) << err;
    for (const std::string& part : c.says) EXPECT_NE(err.find(part), std::string::npos) << err;
    // One sentence: no full stop inside it, none of libwayland's "error: " in it.
    EXPECT_EQ(err.find(". "), std::string::npos) << err;
    EXPECT_EQ(err.find(".,"), std::string::npos) << err;
    EXPECT_EQ(err.find("error: "), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

}  // namespace
}  // namespace orvinade::e2e
