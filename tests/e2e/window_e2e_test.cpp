// The window as it stands on a real X server: caption, fixed size, the sunken edge around the
// frame, and the run the viewer starts with on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "viewer_fixture.hpp"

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

struct Rgb {
  int r = 0, g = 0, b = 0;
  double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
  bool Near(const Rgb& o) const {
    return std::abs(r - o.r) <= 8 && std::abs(g - o.g) <= 8 && std::abs(b - o.b) <= 8;
  }
};

Rgb PixelAt(const Capture& c, int x, int y) {
  const std::uint8_t* p = c.At(x, y);
  return {p[0], p[1], p[2]};
}

// One line of the edge, without the corners where the rings meet.
struct EdgeLine {
  const char* name;
  bool row;   // a row (x runs) or a column (y runs)
  int index;  // which row or column
};

constexpr std::array<EdgeLine, 6> kEdgeLines{{{"top outer row", true, 0},
                                              {"top inner row", true, 1},
                                              {"left outer column", false, 0},
                                              {"left inner column", false, 1},
                                              {"right inner column", false, 510},
                                              {"right outer column", false, 511}}};

// The colour of an edge line, or nullopt with a message when the line is not one colour.
std::optional<Rgb> LineColour(const Capture& c, const EdgeLine& line, std::string& why) {
  const int from = 2;
  const int to = line.row ? 509 : kWindowHeight - 1;
  const Rgb first = line.row ? PixelAt(c, from, line.index) : PixelAt(c, line.index, from);
  for (int i = from; i <= to; ++i) {
    const Rgb p = line.row ? PixelAt(c, i, line.index) : PixelAt(c, line.index, i);
    if (!p.Near(first)) {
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
      const auto samples = session().WatchUntilNot(before, 2.0);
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
    EXPECT_TRUE(colours[0][i].Near(colours[1][i]))
        << kEdgeLines[i].name << " differs between frames " << frames[0] << " and " << frames[1];
  }

  const auto& c = colours[0];
  // Top and left belong to the same two rings.
  EXPECT_TRUE(c[0].Near(c[2])) << "top outer row and left outer column differ";
  EXPECT_TRUE(c[1].Near(c[3])) << "top inner row and left inner column differ";
  // Sunken: the shadowed top and left are clearly darker than the lit right side.
  const double darkest_light = std::min(c[4].Luma(), c[5].Luma());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_LT(c[i].Luma() + 40.0, darkest_light)
        << kEdgeLines[i].name << " is not darker than the right edge";
  }
}

TEST_F(WindowTest, StartsAtTheFirstFramesAndRunsForwardAtAQuarterSecondEach) {
  // Frame 0 is up only while loading; the run then shows frame 1 at once.
  EXPECT_LE(session().first_frame().frame, 2)
      << "first frame seen: " << session().first_frame().frame;

  // Until the run has wrapped round from 23 to 0, and for at least four seconds.
  std::vector<Sample> samples;
  bool wrapped = false;
  const double start = session().Now();
  while ((!wrapped || session().Now() - start < 4.0) && session().Now() - start < 14.0) {
    const auto more = session().Watch(0.5);
    samples.insert(samples.end(), more.begin(), more.end());
    for (const Change& c : Changes(samples)) wrapped = wrapped || (c.from == 23 && c.to == 0);
  }
  EXPECT_TRUE(wrapped) << "never went from 23 to 0:" << Describe(samples);
  EXPECT_EQ(Unrecognised(samples), 0) << Describe(samples);
  for (const Change& c : Changes(samples)) {
    EXPECT_EQ(c.step, 1) << "from " << c.from << " to " << c.to << " at " << c.t << ":"
                         << Describe(samples);
  }
  const double rate = ChangeRate(samples);
  EXPECT_GE(rate, 2.5) << Describe(samples);
  EXPECT_LE(rate, 6.0) << Describe(samples);
}

}  // namespace
}  // namespace orvinade::e2e
