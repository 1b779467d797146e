// The window as it stands on a real X server: caption, fixed size, the sunken edge around the
// frame, and the run the viewer starts with on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "viewer_fixture.hpp"
#include "window_look.hpp"

namespace orvinade::e2e {
namespace {

using WindowTest = ViewerTest;

TEST_F(WindowTest, CaptionAndFixedClientSize) {
  EXPECT_EQ(TextProperty(session().display(), session().window(), "WM_NAME"),
            std::string(kCaption));
  // A desktop that reads the newer name must see the same caption.
  if (const auto net_name = TextProperty(session().display(), session().window(), "_NET_WM_NAME")) {
    EXPECT_EQ(*net_name, kCaption);
  }

  const auto geometry = Geometry(session().display(), session().window());
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, kWindowWidth);
  EXPECT_EQ(geometry->height, kWindowHeight);

  // The fixed frame: a window manager may neither shrink nor grow it.
  const auto hints = NormalHints(session().display(), session().window());
  ASSERT_TRUE(hints.has_value()) << "no WM_NORMAL_HINTS";
  ASSERT_TRUE(hints->flags & PMinSize) << "no minimum size";
  ASSERT_TRUE(hints->flags & PMaxSize) << "no maximum size";
  EXPECT_EQ(hints->min_width, kWindowWidth);
  EXPECT_EQ(hints->min_height, kWindowHeight);
  EXPECT_EQ(hints->max_width, kWindowWidth);
  EXPECT_EQ(hints->max_height, kWindowHeight);

  // One window and nothing else.
  EXPECT_EQ(ViewableTopLevels(session().display()), std::vector<Window>{session().window()});
}

double Luma(const Rgb& c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Within what a 24-bit or 30-bit screen makes of an 8-bit colour.
bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

std::string Show(const Rgb& c) {
  std::ostringstream out;
  out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
  return out.str();
}

Rgb PixelAt(const Capture& c, int x, int y) {
  const std::uint8_t* p = c.At(x, y);
  return {p[0], p[1], p[2]};
}

// One line of the edge, without the corners where the rings meet.
struct EdgeLine {
  const char* name;
  bool row;      // a row (x runs) or a column (y runs)
  int index;     // which row or column
  Rgb expected;  // the viewer's colour for it
};

constexpr std::array<EdgeLine, 6> kEdgeLines{
    {{"top outer row", true, 0, kEdgeColours.outer_top_left},
     {"top inner row", true, 1, kEdgeColours.inner_top_left},
     {"left outer column", false, 0, kEdgeColours.outer_top_left},
     {"left inner column", false, 1, kEdgeColours.inner_top_left},
     {"right inner column", false, 510, kEdgeColours.inner_right},
     {"right outer column", false, 511, kEdgeColours.outer_right}}};

// The colour of an edge line, or nullopt with a message when the line is not one colour.
std::optional<Rgb> LineColour(const Capture& c, const EdgeLine& line, std::string& why) {
  const int from = 2;
  const int to = line.row ? 509 : kWindowHeight - 1;
  const Rgb first = line.row ? PixelAt(c, from, line.index) : PixelAt(c, line.index, from);
  for (int i = from; i <= to; ++i) {
    const Rgb p = line.row ? PixelAt(c, i, line.index) : PixelAt(c, line.index, i);
    if (!Near(p, first)) {
      why = std::string(line.name) + " changes colour at " + std::to_string(i);
      return std::nullopt;
    }
  }
  return first;
}

TEST_F(WindowTest, SunkenEdgeAroundTheFrame) {
  std::array<std::array<Rgb, kEdgeLines.size()>, 2> colours{};
  std::array<int, 2> frames{};
  // Two captures some frames apart: the edge is drawn around every frame, not into one.
  for (std::size_t shot = 0; shot < 2; ++shot) {
    if (shot == 1) {
      const int before = session().Current().frame;
      const auto samples = session().WatchUntilNot(before);
      ASSERT_NE(samples.back().frame, before) << "the frame did not change:" << Describe(samples);
    }
    const auto capture = session().Grab();
    ASSERT_TRUE(capture.has_value());
    ASSERT_EQ(capture->width, kWindowWidth);
    ASSERT_EQ(capture->height, kWindowHeight);
    const FrameMatch match = session().matcher().Identify(*capture);
    ASSERT_GE(match.frame, 0) << "inside the edge: nearest frame is " << match.distance
                              << " away on average";
    frames[shot] = match.frame;
    RecordProperty("distance_" + std::to_string(shot), std::to_string(match.distance));
    for (std::size_t i = 0; i < kEdgeLines.size(); ++i) {
      std::string why;
      const auto colour = LineColour(*capture, kEdgeLines[i], why);
      ASSERT_TRUE(colour.has_value()) << why;
      colours[shot][i] = *colour;
    }
  }
  EXPECT_NE(frames[0], frames[1]);
  for (std::size_t i = 0; i < kEdgeLines.size(); ++i) {
    EXPECT_TRUE(Near(colours[0][i], colours[1][i]))
        << kEdgeLines[i].name << " differs between frames " << frames[0] << " and " << frames[1];
    EXPECT_TRUE(Near(colours[0][i], kEdgeLines[i].expected))
        << kEdgeLines[i].name << " is " << Show(colours[0][i]) << ", not "
        << Show(kEdgeLines[i].expected);
  }

  const auto& c = colours[0];
  // Top and left belong to the same two rings.
  EXPECT_TRUE(Near(c[0], c[2])) << "top outer row and left outer column differ";
  EXPECT_TRUE(Near(c[1], c[3])) << "top inner row and left inner column differ";
  // Sunken: the shadowed top and left are clearly darker than the lit right side, whatever the
  // colours are.
  const double darkest_light = std::min(Luma(c[4]), Luma(c[5]));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_LT(Luma(c[i]) + 40.0, darkest_light)
        << kEdgeLines[i].name << " is not darker than the right edge";
  }
}

// A quarter second a tick is four a second; these bounds leave room for a loaded machine.
constexpr double kSlowestStartingRate = 2.5;
constexpr double kFastestStartingRate = 6.0;
// The run is judged over this many ticks at least, and until it has gone from 23 to 0.
constexpr long kStartingTicks = 16;

// Whether one frame a tick carried the span over the end of the frame table.
bool Wraps(const Span& span) {
  return span.from + span.ticks >= kFrameCount;
}

TEST_F(WindowTest, StartsAtTheFirstFramesAndRunsForwardAtAQuarterSecondEach) {
  // Frame 0 is up only while loading; the run then shows frame 1 at once.
  EXPECT_LE(session().first_frame().frame, 2)
      << "first frame seen: " << session().first_frame().frame;

  auto wrapped_after_sixteen = [](const std::vector<Sample>& seen) {
    if (seen.back().shows - seen.front().shows < kStartingTicks) return false;
    const auto spans = Spans(seen);
    return std::any_of(spans.begin(), spans.end(), Wraps);
  };
  const Watched run = session().WatchUntil(wrapped_after_sixteen, 2 * kPatience);
  const std::vector<Sample>& samples = run.samples;
  EXPECT_TRUE(run.met) << "did not go from 23 to 0 within sixteen ticks or more:"
                       << Describe(samples);
  EXPECT_EQ(Unrecognised(samples), 0) << Describe(samples);
  if (const auto span = FirstNotMoving(samples, 1)) {
    ADD_FAILURE() << "not one frame a tick: " << Describe(*span)
                  << "; frames:" << Describe(samples);
  }
  const Pace pace = PaceOf(samples);
  EXPECT_GE(pace.at_most, kSlowestStartingRate) << Describe(pace) << ":" << Describe(samples);
  EXPECT_LE(pace.at_least, kFastestStartingRate) << Describe(pace) << ":" << Describe(samples);
}

}  // namespace
}  // namespace orvinade::e2e
