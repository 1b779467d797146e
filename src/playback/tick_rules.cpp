#include "playback/tick_rules.hpp"

#include "frames/frame_count.hpp"

namespace orvinade {
namespace {

// Adding this is one frame back: the rules never subtract, so their dividends stay 0 or more.
constexpr int kOneFrameBack = kFrameCount - 1;

// Every dividend the rules form is 0 or more, so the truncating remainder is the cyclic one.
std::int16_t Wrap(int dividend) {
  return static_cast<std::int16_t>(dividend % kFrameCount);
}

}  // namespace

void ApplyTickRules(StateRecord& s) {
  // Six independent tests, in this order; each sees what the earlier ones wrote.
  if (s.n == StartBackward) {
    s.l = Wrap(s.l + kOneFrameBack);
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
    s.l = Wrap(s.l + kOneFrameBack + s.m + s.mm);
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
  if (s.n != Idle && s.m == 0) s.l = Wrap(s.l + s.n);
  if (s.m == 1) s.l = Wrap(s.l + kOneFrameBack);
}

}  // namespace orvinade
