// A pass clock that counts instead of waiting: the number of passes of every pause, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "playback/pass_clock.hpp"

namespace orvinade::testing {

class CountingPassClock final : public PassClock {
 public:
  void Start() override { pauses_.push_back(0); }
  void Pass(std::int64_t i) override {
    // Passes come in order from 0; a gap or repeat would be a fault of the count.
    if (pauses_.empty() || i != pauses_.back()) {
      out_of_order_ = true;
      return;
    }
    ++pauses_.back();
  }
  const std::vector<std::int64_t>& pauses() const { return pauses_; }
  bool out_of_order() const { return out_of_order_; }

 private:
  std::vector<std::int64_t> pauses_;
  bool out_of_order_ = false;
};

}  // namespace orvinade::testing
