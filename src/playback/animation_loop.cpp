/*
 * Splits a tick into rules plus picture, then a wait whose closing pump lets handlers set the next
 * tick's command.
 */
#include "playback/animation_loop.hpp"

#include <cstdint>

#include "playback/tick_rules.hpp"

namespace orvinade {

void StartLoop(StateRecord& state) {
  state.n = Running;
  state.k = kStartingPace;
}

void ShowTickFrame(StateRecord& state, const FrameTable& frames, Toolkit& toolkit) {
  ApplyTickRules(state);
  toolkit.ShowPicture(frames(static_cast<std::int32_t>(state.l)));
}

void Delay(float k, PassClock& pass_clock, Toolkit& toolkit) {
  const double bound = k;
  pass_clock.Start();
  // A `k` of 2.5 gives passes 0, 1 and 2; a `k` of 0 still gives one.
  for (std::int64_t i = 0; static_cast<double>(i) <= bound; ++i) pass_clock.Pass(i);
  toolkit.PumpEvents();
}

}  // namespace orvinade
