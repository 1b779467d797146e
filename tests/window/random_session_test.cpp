// Random operator sessions, seeded and reproducible: whatever the input, every tick leaves the
// state record in a motion state the rules know and shows the frame at its position.
#include <gtest/gtest.h>

#include <random>

#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

// Plays seeded random input through a whole form and checks its state after each pump past the
// first 23. The test body builds a new toolkit, clock and form per seed, queues the events of all
// 323 pumps up front, then installs the check and runs. RandomEvent draws from the same generator
// as the burst sizes, so adding or moving a draw changes the rest of that seed's session.
FakeEvent RandomEvent(std::mt19937& random) {
  static const std::int16_t keys[] = {'+', '-', '/', '*', ' ', 'a', '7', 13, 8, 9, 233};
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> key(0, std::size(keys) - 1);
  std::uniform_int_distribution<int> x(-40, 560);
  std::uniform_int_distribution<int> y(-40, 420);
  const int k = kind(random);
  // Of ten equally likely kinds, 0 to 3 give a key, 4 to 8 a move and 9 a click; only kind 8
  // passes 1 as the move's last argument.
  if (k < 4) return KeyEvent{keys[key(random)]};
  if (k < 9) return MoveAtPixel(x(random), y(random), static_cast<std::int16_t>(k == 8));
  return ClickEvent{};
}

bool KnownMotionState(const StateRecord& s) {
  // mm may be 1 only while n is Running and m is 0; Idle requires both to be zero.
  return (s.n == Running && s.m == 0 && s.mm == 0) || (s.n == Running && s.m == 0 && s.mm == 1) ||
         (s.n == Running && s.m == 1 && s.mm == 0) || (s.n == Idle && s.m == 0 && s.mm == 0);
}

TEST(RandomSession, EveryTickLeavesAValidStateAndShowsItsFrame) {
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    FakeToolkit toolkit;
    CountingPassClock clock;
    Form1 form(toolkit, clock);
    constexpr int kTicks = 300;
    std::uniform_int_distribution<int> burst(0, 4);
    for (int pump = 1; pump <= 23 + kTicks; ++pump) {
      std::vector<FakeEvent> events;
      for (int e = burst(random); e > 0; --e) events.push_back(RandomEvent(random));
      toolkit.AtPump(pump, std::move(events));
    }
    int failures = 0;
    toolkit.OnEveryPump([&](int pump) {
      // Pump 24 is tick 1. After one failure the rest of the seed's run goes unchecked, so a
      // single bad state is not reported up to 300 times.
      if (pump <= 23 || failures > 0) return;
      const bool valid = KnownMotionState(form) && form.l >= 0 && form.l <= 23 &&
                         (form.nm == SpeedMode || form.nm == JogMode) &&
                         toolkit.ShownFrames().back() == form.l;
      if (!valid) {
        ++failures;
        ADD_FAILURE() << "after tick " << pump - 23 << ": l=" << form.l << " m=" << form.m
                      << " mm=" << form.mm << " n=" << form.n << " nm=" << form.nm;
      }
    });
    toolkit.StopAtPump(23 + kTicks);
    ASSERT_TRUE(RunOnFake(toolkit, form).script_finished);
    // Exactly one pause per tick: the 23 pumps before the first tick must add none.
    EXPECT_EQ(clock.pauses().size(), static_cast<std::size_t>(kTicks));
  }
}

}  // namespace
}  // namespace orvinade::testing
