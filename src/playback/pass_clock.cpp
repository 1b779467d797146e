/*
 * Spins until deadlines counted from Start: pass 3 waits for 1000 ns, however late pass 2
 * returned.
 */
#include "playback/pass_clock.hpp"

namespace orvinade {

void SteadyPassClock::Start() {
  start_ = std::chrono::steady_clock::now();
}

void SteadyPassClock::Pass(std::int64_t i) {
  const auto end = start_ + (i + 1) * kPassDuration;
  while (std::chrono::steady_clock::now() < end) {
  }
}

}  // namespace orvinade
