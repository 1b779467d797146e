// The viewer on X screens of other depths than 24: five or ten bits a channel still show the
// built-in frames, recognisably, and the run goes forward as on a 24-bit screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

struct DepthCase {
  const char* name;
  int depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenDepthTest : public ViewerTestWithParam<DepthCase> {
 protected:
  XServerOptions ServerOptions() const override { return {.depth = GetParam().depth}; }
};

// Enough changes to see the run going, a few ticks at the starting pace.
constexpr std::size_t kChangesSeen = 4;

TEST_P(ScreenDepthTest, ShowsTheFramesAndRunsForward) {
  ViewerSession& s = session();
  ASSERT_EQ(DefaultDepth(s.display(), DefaultScreen(s.display())), GetParam().depth);
  // Launch has waited for a recognised frame; the run begins at the first ones.
  EXPECT_LE(s.first_frame().frame, 2) << "first frame seen: " << s.first_frame().frame;
  RecordProperty("first_distance", std::to_string(s.first_frame().distance));

  const Watched run = s.WatchForChanges(kChangesSeen);
  ASSERT_TRUE(run.met) << "the frames did not advance:" << Describe(run.samples);
  EXPECT_EQ(Unrecognised(run.samples), 0)
      << "captures that showed none of the frames:" << Describe(run.samples);
  if (const auto span = FirstNotMoving(run.samples, 1)) {
    ADD_FAILURE() << "not one frame a tick: " << Describe(*span)
                  << "; frames:" << Describe(run.samples);
  }
}

const DepthCase kDepthCases[] = {
    {"FifteenBits", 15},
    {"SixteenBits", 16},
    {"ThirtyBits", 30},
};

INSTANTIATE_TEST_SUITE_P(Depths, ScreenDepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
