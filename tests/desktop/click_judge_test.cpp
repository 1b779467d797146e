// The judgement of clicks and double-clicks from the left button's presses and releases, one
// sequence a case: a click needs its press and release on the area; a double-click needs a press
// within the double-click time (on a clock that wraps) and 4 pixels of the last click's press, and
// its own release is no click, so a third press starts over.
#include "desktop/click_judge.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvinade::desktop {
namespace {

// One press or release and the answer the judge should give to it. The time and position matter
// for presses only, since the judge is given neither on a release.
struct Step {
  bool press = false;
  std::uint32_t time = 0;
  int x = 0, y = 0;
  bool on_area = true;
  bool expected = false;  // a double-click for a press, a click for a release
};

// The on_area flag comes last here so that it can default to true, while in Step it stands before
// the expected answer; the braces below put the two in the struct's order.
Step Press(std::uint32_t time, int x, int y, bool double_click, bool on_area = true) {
  return {true, time, x, y, on_area, double_click};
}

// The zeros fill the time and position, which go unused for a release.
Step Release(bool click, bool on_area = true) {
  return {false, 0, 0, 0, on_area, click};
}

// A named sequence played from start to end on one judge, with the double-click time passed along
// with each press.
struct ClickCase {
  const char* name;
  std::uint32_t double_click_ms;
  std::vector<Step> steps;
};

constexpr std::uint32_t kLimit = 500;
// Adding kLimit wraps to 244, which is 500 ms later on the 32-bit clock and still a double-click;
// 245 is one too late.
constexpr std::uint32_t kLate = 0xFFFFFF00U;  // 256 ms before the clock wraps

// Several cases turn on which press the time is measured from. With a limit of 200, the press at
// 1201 is 201 ms after the first and stands alone, and the one at 1401 is exactly 200 ms after
// that and pairs with it. After a double-click at 1100, the press at 1200 is near enough in time
// yet must start over, and 1300 then pairs with 1200. The press at 999 follows one at 1000: an
// unsigned difference gives 4294967295, far over the limit, where an absolute one would wrongly
// give 1.
const ClickCase kCases[] = {
    {"a press and release on the area are a click",
     kLimit,
     {Press(1000, 100, 80, false), Release(true)}},
    {"a release off the area is no click, nor the start of a double-click",
     kLimit,
     {Press(1000, 100, 80, false), Release(false, false), Press(1100, 100, 80, false),
      Release(true)}},
    {"a release off the area ends the chance of a double-click with the click before",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 200, 80, false),
      Release(false, false), Press(1200, 100, 80, false)}},
    {"a press off the area is no click",
     kLimit,
     {Press(1000, 100, 80, false, false), Release(false)}},
    {"a press off the area after a click ends the chance of a double-click",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 80, false, false),
      Release(false), Press(1200, 100, 80, false), Release(true)}},
    // A release can go unseen (the compositor took the pointer away): the press off the area
    // still ends what came before it.
    {"a press off the area ends the click before it, its release unseen",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 80, false, false),
      Press(1200, 100, 80, false)}},
    {"a press off the area ends the press before it, whose release went unseen",
     kLimit,
     {Press(1000, 100, 80, false), Press(1100, 100, 80, false, false), Release(false)}},
    {"a second press at the double-click time is a double-click",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1000 + kLimit, 100, 80, true)}},
    {"a second press 1 ms past the double-click time is a press of its own",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1000 + kLimit + 1, 100, 80, false),
      Release(true)}},
    {"a shorter double-click time counts",
     200,
     {Press(1000, 100, 80, false), Release(true), Press(1201, 100, 80, false), Release(true),
      Press(1401, 100, 80, true)}},
    {"4 pixels to the right is near",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 104, 80, true)}},
    {"5 pixels to the right is too far",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 105, 80, false)}},
    {"4 pixels to the left is near",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 96, 80, true)}},
    {"5 pixels to the left is too far",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 95, 80, false)}},
    {"4 pixels down is near",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 84, true)}},
    {"5 pixels down is too far",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 85, false)}},
    {"4 pixels up is near",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 76, true)}},
    {"5 pixels up is too far",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 75, false)}},
    {"a double-click across the clock's wrap",
     kLimit,
     {Press(kLate, 100, 80, false), Release(true), Press(kLate + kLimit, 100, 80, true)}},
    {"1 ms past the double-click time across the clock's wrap",
     kLimit,
     {Press(kLate, 100, 80, false), Release(true), Press(kLate + kLimit + 1, 100, 80, false)}},
    {"a press earlier than the click is no double-click",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(999, 100, 80, false)}},
    {"the release of a double-click's press is no click",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 80, true), Release(false)}},
    {"a third press after a double-click starts over",
     kLimit,
     {Press(1000, 100, 80, false), Release(true), Press(1100, 100, 80, true), Release(false),
      Press(1200, 100, 80, false), Release(true), Press(1300, 100, 80, true)}},
    {"a release without a press is no click",
     kLimit,
     {Release(false), Press(1000, 100, 80, false), Release(true)}},
};

// Words a step for the failure message. A release shows no time or position, as its zeros would
// mislead.
std::string Describe(const Step& step) {
  if (!step.press) return std::string("release") + (step.on_area ? "" : " off the area");
  return "press at " + std::to_string(step.time) + " ms, (" + std::to_string(step.x) + ", " +
         std::to_string(step.y) + ")" + (step.on_area ? "" : " off the area");
}

// Plays every case through the judge and compares the answer at each step, including those that
// only prepare for the step the case is named after.
TEST(ClickJudge, JudgesEachPressAndRelease) {
  for (const ClickCase& c : kCases) {
    // Names the case in any failure below, which the step number alone would not identify.
    SCOPED_TRACE(c.name);
    // A new judge for each case, so that a press or click left pending by one sequence cannot pair
    // with the first press of the next.
    ClickJudge judge;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Both calls return a bool with a different meaning: a double-click for a press, a click for
      // a release. The expected field follows the same split.
      const bool got =
          step.press ? judge.Press({step.time, step.x, step.y}, step.on_area, c.double_click_ms)
                     : judge.Release(step.on_area);
      // A mismatch does not stop the sequence, so later failures in the same case may only follow
      // from the first. Steps are numbered from 1, in the order of the table.
      EXPECT_EQ(got, step.expected) << "step " << i + 1 << ": " << Describe(step);
    }
  }
}

}  // namespace
}  // namespace orvinade::desktop
