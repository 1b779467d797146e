#include "input/pointer_commands.hpp"

namespace orvinade {

void MouseMove(float x, float y, StateRecord& state) {
  // The product is formed in double and stored once as a float.
  if (state.nm == SpeedMode) {
    state.k = static_cast<float>(static_cast<double>(x) * kSpeedFactor * static_cast<double>(y));
  }
  if (state.nm != SpeedMode) {
    state.k = kJogPace;
    // Greater-or-equal: a purely sideways move steps forward.
    state.n = (y >= state.yyy) ? StopOrStepForward : StopOrStepBackward;
    state.yyy = y;
  }
}

void Click(StateRecord& state) {
  if (state.nm == SpeedMode) {
    state.n1 = state.n;
    state.mm1 = state.mm;
    state.m1 = state.m;
  }
  state.nm = static_cast<std::int16_t>((state.nm + 1) % 2);
  if (state.nm == SpeedMode) {
    state.n = state.n1;
    state.mm = state.mm1;
    state.m = state.m1;
  }
}

}  // namespace orvinade
