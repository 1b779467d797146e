#include "playback/tick_rules.hpp"

#include "frames/frame_table.hpp"

namespace orvinade {
namespace {

// Every dividend the rules form is 0 or more, so the truncating remainder is the cyclic one.
std::int16_t Wrap(int dividend) {
  return static_cast<std::int16_t>(dividend % kFrameCount);
}

}  // namespace

void ApplyTickRules(StateRecord& s) {
  // Six independent tests, in this order; each sees what the earlier ones wrote.
  if (s.n == StartBackward) {
    s.l = Wrap(s.l + 23);
    s.mm = 0;
    s.m = 1;
    s.n = Running;
  }
  if (s.n == StartForward) {
    s.l = Wrap(s.l + 1);
    s.m = 0;
    s.mm = 1;
    s.n = Running;
  }
  if (s.n == StopOrStepBackward) {
    // A set running flag cancels the step: a started model stops where it stands.
    s.l = Wrap(s.l + 23 + s.m + s.mm);
    s.mm = 0;
    s.m = 0;
    s.n = Idle;
  }
  if (s.n == StopOrStepForward) {
    s.l = Wrap(s.l + 1 - s.m - s.mm);
    s.mm = 0;
    s.m = 0;
    s.n = Idle;
  }
  if (s.n != 0 && s.m == 0) s.l = Wrap(s.l + s.n);
  if (s.m == 1) s.l = Wrap(s.l + 23);
}

}  // namespace orvinade
