// The viewer on a compositor that offers xdg-decoration and answers that the client draws the
// frame, before the first configure or once the window shows: the window is made again with
// libdecor, whose cairo plugin draws the caption and the close box above the frames, read here off
// the plugin's own buffers; the compositor's close request still ends the viewer. Where the
// compositor answers server-side, the window stays as it is and libdecor is never loaded.
#include <glob.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "csd_compositor.hpp"
#include "frame_matcher.hpp"
#include "process_trace.hpp"
#include "sway_session.hpp"
#include "toolkit/window_layout.hpp"
#include "viewer_session.hpp"
#include "weston_session.hpp"

namespace orvinade::e2e {
namespace {

using Answer = CsdCompositor::Answer;
using Window = CsdCompositor::Window;

// libdecor 0.1.1's cairo plugin: a title bar 24 pixels high right above the client area, the
// caption from 32 pixels in, the close box in the last 32.
constexpr int kBarHeight = 24;
constexpr int kCaptionFrom = 32;
constexpr int kCloseBoxFrom = kWindowWidth - 32;

bool CairoPluginInstalled() {
  glob_t found{};
  const bool any = glob("/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so", 0, nullptr, &found) == 0;
  globfree(&found);
  return any;
}

const Window* LiveWindow(const CsdCompositor& compositor) {
  const Window* live = nullptr;
  for (const Window& window : compositor.windows()) {
    if (!window.destroyed) live = &window;
  }
  return live;
}

bool ShowsAFrame(const CsdCompositor& compositor, const Window& window,
                 const FrameMatcher& matcher) {
  const auto& picture = compositor.surfaces()[static_cast<std::size_t>(window.surface)].picture;
  return picture && picture->width == kWindowWidth && picture->height == kWindowHeight &&
         matcher.Identify(*picture).frame >= 0;
}

// The picture of the subsurface right above the client area, as wide as it: libdecor's title bar.
const Capture* TitleBar(const CsdCompositor& compositor, const Window& window) {
  for (const int child : compositor.ChildrenOf(window.surface)) {
    const auto& surface = compositor.surfaces()[static_cast<std::size_t>(child)];
    if (surface.x == 0 && surface.y == -kBarHeight && surface.picture &&
        surface.picture->width == kWindowWidth && surface.picture->height == kBarHeight) {
      return &*surface.picture;
    }
  }
  return nullptr;
}

// The columns of a bar `width` × `height` at (x, y) of `capture` that hold something far from
// the bar's own (commonest) colour.
std::vector<bool> InkColumns(const Capture& capture, int x0, int y0, int width, int height) {
  std::map<int, int> counts;
  const auto pack = [](const std::uint8_t* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; };
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) ++counts[pack(capture.At(x, y))];
  }
  int commonest = 0;
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (count > most) most = count, commonest = colour;
  }
  const int r = commonest >> 16, g = (commonest >> 8) & 0xFF, b = commonest & 0xFF;
  std::vector<bool> ink(static_cast<std::size_t>(width), false);
  for (int x = 0; x < width; ++x) {
    for (int y = y0; y < y0 + height; ++y) {
      const std::uint8_t* p = capture.At(x0 + x, y);
      if (std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) > 150) {
        ink[static_cast<std::size_t>(x)] = true;
      }
    }
  }
  return ink;
}

// Whether the bar's columns hold a caption from 32 pixels in and a close box in the last 32.
bool CaptionAndCloseBox(const std::vector<bool>& ink) {
  const auto between = [&](int from, int to) {
    int columns = 0;
    for (int x = from; x < to; ++x) columns += ink[static_cast<std::size_t>(x)] ? 1 : 0;
    return columns;
  };
  return between(kCaptionFrom, kWindowWidth / 2) >= 60 && between(kCloseBoxFrom, kWindowWidth) >= 8;
}

std::string Describe(const CsdCompositor& compositor) {
  std::ostringstream text;
  for (const Window& window : compositor.windows()) {
    text << "window on surface " << window.surface << " \"" << window.title << "\""
         << (window.shown_picture ? " shown" : "") << (window.destroyed ? " destroyed" : "")
         << "; ";
  }
  for (std::size_t i = 0; i < compositor.surfaces().size(); ++i) {
    const auto& s = compositor.surfaces()[i];
    text << "surface " << i << (s.destroyed ? " destroyed" : "");
    if (s.parent >= 0) text << " on " << s.parent << " at " << s.x << "," << s.y;
    if (s.picture) text << " " << s.picture->width << "x" << s.picture->height;
    text << "; ";
  }
  return text.str();
}

bool LibdecorLoaded(const ChildProcess& viewer) {
  return MemoryMaps(viewer.pid()).find("libdecor-cairo") != std::string::npos;
}

struct Case {
  const char* name;
  Answer answer;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ClientSideFrameTest : public ::testing::TestWithParam<Case> {};

TEST_P(ClientSideFrameTest, TheFrameIsLibdecorsWhereTheClientDrawsIt) {
  if (!CairoPluginInstalled()) {
    GTEST_SKIP() << "libdecor's cairo plugin is not installed (Debian package "
                    "libdecor-0-plugin-1-cairo; `make test` installs it)";
  }
  const Answer answer = GetParam().answer;
  const bool client_side = answer != Answer::kServerSide;
  CsdCompositor compositor(answer);
  ChildProcess viewer(ChildProcess::Options{
      .argv = {ViewerProgram()}, .env = compositor.ClientEnv(), .capture_stderr = true});
  const FrameMatcher matcher;
  bool ended = false;
  const bool framed = compositor.RunUntil(
      [&] {
        ended = !viewer.Running();
        const Window* window = LiveWindow(compositor);
        return ended || (window != nullptr && ShowsAFrame(compositor, *window, matcher) &&
                         (!client_side || TitleBar(compositor, *window) != nullptr));
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(framed && !ended) << (ended ? "the viewer ended: " : "no framed window: ")
                                << Describe(compositor) << "\n"
                                << viewer.Stderr();

  const Window& window = *LiveWindow(compositor);
  EXPECT_EQ(window.title, layout::kCaption);
  EXPECT_EQ(window.app_id, "orvinade");
  if (client_side) {
    // The window the compositor would not frame went, before or after it showed a picture.
    ASSERT_EQ(compositor.windows().size(), 2u) << Describe(compositor);
    EXPECT_TRUE(compositor.windows()[0].destroyed);
    EXPECT_EQ(compositor.windows()[0].shown_picture, answer == Answer::kClientSideOnceShown);
    const Capture& bar = *TitleBar(compositor, window);
    EXPECT_TRUE(CaptionAndCloseBox(InkColumns(bar, 0, 0, bar.width, bar.height)))
        << "no caption and close box on the bar";
  } else {
    EXPECT_EQ(compositor.windows().size(), 1u) << Describe(compositor);
    EXPECT_TRUE(compositor.ChildrenOf(window.surface).empty()) << Describe(compositor);
    EXPECT_FALSE(LibdecorLoaded(viewer));
  }

  // The close request of whichever window is there ends the viewer as the close box does.
  compositor.Close(window);
  std::optional<ExitStatus> status;
  compositor.RunUntil(
      [&] {
        status = viewer.WaitFor(std::chrono::milliseconds(0));
        return status.has_value();
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "still running after the close request";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(viewer.Stderr(), "");
}

// Where libdecor then gives up, its reason is the one line, and nothing else reaches stderr.
TEST(ClientSideFrameFailureTest, LibdecorsReasonIsTheOneLine) {
  if (!CairoPluginInstalled()) GTEST_SKIP() << "libdecor's cairo plugin is not installed";
  CsdCompositor compositor(Answer::kClientSide, /*subcompositor=*/false);
  ChildProcess viewer(ChildProcess::Options{
      .argv = {ViewerProgram()}, .env = compositor.ClientEnv(), .capture_stderr = true});
  std::optional<ExitStatus> status;
  compositor.RunUntil(
      [&] {
        status = viewer.WaitFor(std::chrono::milliseconds(0));
        return status.has_value();
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running: " << Describe(compositor);
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  EXPECT_EQ(viewer.Stderr(),
            "orvinade: libdecor cannot frame the window on this compositor: Compositor is missing "
            "required globals\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, ClientSideFrameTest,
                         ::testing::Values(Case{"ClientSideAtOnce", Answer::kClientSide},
                                           Case{"ClientSideOnceShown",
                                                Answer::kClientSideOnceShown},
                                           Case{"ServerSide", Answer::kServerSide}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e

namespace orvinade::e2e {
namespace {

// sway answers client-side, once the window shows, for a window its configuration gives `border
// csd`: the window moves to libdecor, whose caption and close box then stand above the frames on
// sway's output, read back with grim; sway's close request still ends the viewer.
TEST(SwayBorderCsdTest, TheWindowGetsLibdecorsFrame) {
  if (const auto why = SwaySession::Unavailable()) GTEST_SKIP() << *why;
  if (!CairoPluginInstalled()) GTEST_SKIP() << "libdecor's cairo plugin is not installed";
  SwaySession sway("for_window [app_id=\"orvinade\"] border csd\n");
  ChildProcess viewer(ChildProcess::Options{
      .argv = {ViewerProgram()}, .env = sway.ClientEnv(), .capture_stderr = true});
  const FrameMatcher matcher;
  std::string seen = "nothing";
  bool framed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!framed && viewer.Running() && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Capture> output = sway.GrabOutput();
    const std::optional<Placement> at = output ? FindClientArea(*output) : std::nullopt;
    if (at && at->y >= kBarHeight) {
      Capture area;
      area.width = kWindowWidth;
      area.height = kWindowHeight;
      for (int y = 0; y < kWindowHeight; ++y) {
        const std::uint8_t* row = output->At(at->x, at->y + y);
        area.rgb.insert(area.rgb.end(), row, row + static_cast<std::ptrdiff_t>(kWindowWidth) * 3);
      }
      const bool frame = matcher.Identify(area).frame >= 0;
      const bool bar = CaptionAndCloseBox(
          InkColumns(*output, at->x, at->y - kBarHeight + 4, kWindowWidth, kBarHeight - 8));
      framed = frame && bar;
      seen = "the client area at " + std::to_string(at->x) + "," + std::to_string(at->y) +
             (frame ? " with a frame" : " without a frame") +
             (bar ? ", a caption and a close box above" : ", no caption and close box above");
    }
    if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(framed) << "seen: " << seen << "\n" << sway.Diagnostics() << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr(), "");

  sway.Swaymsg({"[app_id=\"orvinade\"]", "kill"});
  const auto status = viewer.WaitFor(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "still running after sway's close request";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(viewer.Stderr(), "");
}

}  // namespace
}  // namespace orvinade::e2e
