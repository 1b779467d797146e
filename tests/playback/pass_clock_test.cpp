// The steady pass clock: a pause lasts its passes' time at least, whatever the build makes of the
// count.
#include "playback/pass_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvinade {
namespace {

void Pause(PassClock& clock, std::int64_t passes) {
  clock.Start();
  for (std::int64_t i = 0; i < passes; ++i) clock.Pass(i);
}

TEST(SteadyPassClock, APauseLastsItsPassesAtLeast) {
  SteadyPassClock clock;
  const auto start = std::chrono::steady_clock::now();
  Pause(clock, 40'000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40'000 * kPassDuration);
}

}  // namespace
}  // namespace orvinade
