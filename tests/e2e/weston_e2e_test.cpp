// The viewer under a compositor that draws no window frames (weston): libdecor draws the caption
// and the close box above the client area, read back off weston's output, and a click on the
// close box ends the viewer as the close request does. Each scenario skips, saying why, where
// weston, Xvfb, xdotool or libdecor's plugin is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "frame_matcher.hpp"
#include "process_trace.hpp"
#include "process_verdict.hpp"
#include "viewer_session.hpp"
#include "weston_session.hpp"

namespace orvinade::e2e {
namespace {

// The rows of the title bar read: inside the bar libdecor draws directly above the client area,
// clear of its rounded top and of the line under it.
constexpr int kBarRowsFrom = 20;  // above the client area
constexpr int kBarRowsTo = 4;

// Columns of the title bar holding something other than the bar's own colour, as runs.
struct InkRun {
  int from = 0;
  int to = 0;  // one past the last
  int width() const { return to - from; }
};

struct TitleBar {
  int r = 0, g = 0, b = 0;  // the bar's own colour: the commonest in the rows read
  std::vector<InkRun> ink;  // runs of marked columns, gaps narrower than `join` closed
};

TitleBar ReadTitleBar(const Capture& capture, const Placement& at, int join) {
  TitleBar bar;
  std::map<int, int> counts;
  const auto pack = [](const std::uint8_t* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; };
  for (int y = at.y - kBarRowsFrom; y < at.y - kBarRowsTo; ++y) {
    for (int x = at.x; x < at.x + kWindowWidth; ++x) ++counts[pack(capture.At(x, y))];
  }
  int commonest = 0;
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (count > most) most = count, commonest = colour;
  }
  bar.r = commonest >> 16, bar.g = (commonest >> 8) & 0xFF, bar.b = commonest & 0xFF;
  std::optional<InkRun> open;
  for (int x = at.x; x < at.x + kWindowWidth; ++x) {
    bool marked = false;
    for (int y = at.y - kBarRowsFrom; y < at.y - kBarRowsTo && !marked; ++y) {
      const std::uint8_t* p = capture.At(x, y);
      marked = std::abs(p[0] - bar.r) + std::abs(p[1] - bar.g) + std::abs(p[2] - bar.b) > 150;
    }
    if (!marked) continue;
    if (open && x - open->to < join) {
      open->to = x + 1;
    } else {
      if (open) bar.ink.push_back(*open);
      open = InkRun{x, x + 1};
    }
  }
  if (open) bar.ink.push_back(*open);
  for (InkRun& run : bar.ink) run.from -= at.x, run.to -= at.x;
  return bar;
}

std::string Describe(const TitleBar& bar) {
  std::string text = "bar colour " + std::to_string(bar.r) + "," + std::to_string(bar.g) + "," +
                     std::to_string(bar.b) + "; ink at";
  for (const InkRun& run : bar.ink) {
    text += ' ';
    text += std::to_string(run.from);
    text += '-';
    text += std::to_string(run.to);
  }
  return text;
}

// Finds the close box at the right end of the title bar and clicks it.
void ClickTheCloseBox(WestonSession& session) {
  const Placement& at = session.placement();
  const std::optional<Capture> capture = session.Grab();
  ASSERT_TRUE(capture.has_value());
  // The buttons stand apart from each other: the close box is the last mark at the right end.
  const TitleBar bar = ReadTitleBar(*capture, at, 4);
  ASSERT_FALSE(bar.ink.empty()) << Describe(bar);
  const InkRun& close_box = bar.ink.back();
  ASSERT_GE(close_box.from, kWindowWidth - 40) << "no box at the right end: " << Describe(bar);
  session.ClickAt(at.x + (close_box.from + close_box.to) / 2,
                  at.y - (kBarRowsFrom + kBarRowsTo) / 2);
}

using WestonTest = CompositorTest<WestonSession>;

TEST_F(WestonTest, TheCaptionIsDrawnAboveTheFrames) {
  const Placement& at = session().placement();
  ASSERT_GE(at.y, kBarRowsFrom) << "no room for a title bar above the client area";
  const std::optional<Capture> capture = session().Grab();
  ASSERT_TRUE(capture.has_value());
  // Below the bar, the viewer's own frames.
  Capture area;
  area.width = kWindowWidth;
  area.height = kWindowHeight;
  for (int y = 0; y < kWindowHeight; ++y) {
    const std::uint8_t* row = capture->At(at.x, at.y + y);
    area.rgb.insert(area.rgb.end(), row, row + static_cast<std::ptrdiff_t>(kWindowWidth) * 3);
  }
  EXPECT_GE(FrameMatcher().Identify(area).frame, 0) << "the client area shows no frame";

  // Letters and the single spaces between words close up; the runs of six spaces do not: the
  // caption reads as the name, the key help and the way to quit, each after a wide gap, and ends
  // before the last 160 pixels, where the plugin fades the bar into its buttons. A caption cut
  // there leaves the buttons as the third run.
  const TitleBar bar = ReadTitleBar(*capture, at, 12);
  const std::uint8_t* desktop = capture->At(0, 0);
  EXPECT_FALSE(bar.r == desktop[0] && bar.g == desktop[1] && bar.b == desktop[2])
      << "the strip above the client area is the desktop: " << Describe(bar);
  ASSERT_GE(bar.ink.size(), 4u) << "the name, the key help, the way to quit and the buttons: "
                                << Describe(bar);
  const InkRun& name = bar.ink[0];
  const InkRun& help = bar.ink[1];
  const InkRun& quit = bar.ink[2];
  EXPECT_GE(name.width(), 40) << Describe(bar);
  EXPECT_GE(help.from - name.to, 15) << "no wide gap after the name: " << Describe(bar);
  EXPECT_GE(help.width(), 100) << Describe(bar);
  EXPECT_GE(quit.from - help.to, 15) << "no wide gap before the way to quit: " << Describe(bar);
  EXPECT_GE(quit.width(), 50) << "no way to quit: " << Describe(bar);
  EXPECT_LE(quit.to, kWindowWidth - 160) << "the caption runs into the fade: " << Describe(bar);
}

TEST_F(WestonTest, TheCloseBoxEndsTheViewerWithStatus0) {
  ClickTheCloseBox(session());
  const auto status = session().viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running after a click on the close box";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(session().viewer().Stderr(), "");
}

TEST_F(WestonTest, TheFrameIsLibdecorsPlugin) {
  const std::string text = MemoryMaps(session().viewer().pid());
  EXPECT_NE(text.find("libdecor-cairo"), std::string::npos) << text;
}

TEST_F(WestonTest, OneThreadRunsOnceTheFramedWindowShows) {
  const long pid = session().viewer().pid();
  EXPECT_EQ(Threads(pid), std::vector<long>{pid});
}

// Without a plugin libdecor frames nothing: the window shows and runs without a caption or a
// close box, a double-click still ends it, and libdecor's own line about it reaches nobody.
TEST(WestonWithoutPluginTest, TheWindowRunsUnframedAndStderrStaysEmpty) {
  if (const auto why = WestonSession::Unavailable()) GTEST_SKIP() << *why;
  std::string empty = (std::filesystem::temp_directory_path() / "orvinade-plugins-XXXXXX").string();
  ASSERT_NE(mkdtemp(empty.data()), nullptr);
  WestonSession session;
  // weston drags no window of this kind down: a few rows above it are enough to see nothing there.
  constexpr int kRowsAbove = 6;
  session.Launch({}, {{"LIBDECOR_PLUGIN_DIR", empty}}, kRowsAbove);
  const Placement& at = session.placement();
  const std::optional<Capture> capture = session.Grab();
  ASSERT_TRUE(capture.has_value());
  const std::uint8_t* desktop = capture->At(0, 0);
  int drawn = 0;
  for (int y = at.y - kRowsAbove; y < at.y; ++y) {
    for (int x = at.x; x < at.x + kWindowWidth; ++x) {
      const std::uint8_t* p = capture->At(x, y);
      drawn += p[0] == desktop[0] && p[1] == desktop[1] && p[2] == desktop[2] ? 0 : 1;
    }
  }
  EXPECT_EQ(drawn, 0) << "pixels drawn above the client area";
  EXPECT_EQ(session.viewer().Stderr(), "");

  session.ClickAt(at.x + kWindowWidth / 2, at.y + kWindowHeight / 2, 2);
  const auto status = session.viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running after a double-click";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(session.viewer().Stderr(), "");
  std::filesystem::remove_all(empty);
}

// libdecor loads its plugin, cairo, pango and the fonts, and still the viewer starts no process.
class WestonNoOtherProcessTest : public WestonTest {
 protected:
  void Launch(WestonSession& fresh) override {
    fresh.Launch(trace_.path().empty() ? std::vector<std::string>{} : StracePrefix(trace_.path()));
  }

  TraceFile trace_;
};

TEST_F(WestonNoOtherProcessTest, ExecsNothingForksNothingAndRunsOneThread) {
  ASSERT_FALSE(trace_.path().empty()) << "no file for the trace";
  const std::optional<long> viewer = OnlyChildOf(session().viewer().pid());
  ASSERT_TRUE(viewer.has_value()) << "the tracer has not one child";
  EXPECT_EQ(Threads(*viewer), std::vector<long>{*viewer}) << "more than one thread runs";
  ClickTheCloseBox(session());
  const auto status = session().viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the close box did not end it";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();

  ExpectNoOtherProcess(ReadProcessTrace(trace_.path(), *viewer), *viewer);
}

}  // namespace
}  // namespace orvinade::e2e
