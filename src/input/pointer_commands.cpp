// The pointer handlers: speed mode sets the pace from the position, jog mode turns the model by
// hand, the click switches modes with a snapshot of the running state, the double-click quits.
#include "shell/viewer_window.hpp"

namespace orvinade {

void Form1::Picture1_MouseMove(std::int16_t& /*button*/, std::int16_t& /*shift*/, float& x,
                               float& y) {
  if (nm == SpeedMode)
    k = static_cast<float>(static_cast<double>(x) * 70.0 * static_cast<double>(y));
  if (nm != SpeedMode) {
    k = 80'000;
    n = (y >= yyy) ? StopOrStepForward : StopOrStepBackward;
    yyy = y;
  }
}

void Form1::Picture1_Click() {
  if (nm == SpeedMode) {
    n1 = n;
    mm1 = mm;
    m1 = m;
  }
  nm = static_cast<std::int16_t>((nm + 1) % 2);
  if (nm == SpeedMode) {
    n = n1;
    mm = mm1;
    m = m1;
  }
}

void Form1::Picture1_DblClick() {
  QuitAction();
}

}  // namespace orvinade
