// The pace of one counted pass of Delay's busy pause. The pass length lives here and nowhere else;
// the clock is a seam, so tests count passes instead of timing them.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvinade {

// How long one counted pass lasts, on every machine.
inline constexpr std::chrono::nanoseconds kPassDuration{250};

class PassClock {
 public:
  virtual ~PassClock() = default;
  // A pause begins; pass 0 is next.
  virtual void Start() = 0;
  // Pass i: returns once its slot has ended.
  virtual void Pass(std::int64_t i) = 0;
};

// Busy-waits against the steady clock: pass i ends at start + (i + 1) × kPassDuration, so a late
// pass is made up by the following ones and a pause stays proportional to its number of passes.
// Every pass reads the clock, so the build cannot drop or shorten the count.
class SteadyPassClock final : public PassClock {
 public:
  void Start() override;
  void Pass(std::int64_t i) override;

 private:
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace orvinade
