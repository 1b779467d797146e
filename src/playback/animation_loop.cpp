// The activation sequence and the endless animation loop with its busy, counted pause.
#include "playback/tick_rules.hpp"
#include "shell/viewer_window.hpp"

namespace orvinade {

void Form1::Form_Activate() {
  LoadFrames();
  // Loop start: whatever commands and pace the loading pumps left are overwritten.
  n = Running;
  k = 1'000'000;
  for (;;) {
    ApplyTickRules(*this);
    toolkit_.ShowPicture(frames(static_cast<std::int32_t>(l)));
    Delay();
  }
}

void Form1::Delay() {
  const double bound = k;  // read once; a handler may change k only in the pump below
  pass_clock_.Start();
  for (std::int64_t i = 0; static_cast<double>(i) <= bound; ++i) pass_clock_.Pass(i);
  toolkit_.PumpEvents();
}

}  // namespace orvinade
