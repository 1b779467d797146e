// The cost of one tick without its pause: the tick rules, the checked lookup, showing the frame
// and one event pump, on whichever SDL video driver the environment selects (the dummy driver, or
// x11 under an X server). Run it through tools/run-benchmarks, which sets up both.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>

#include "playback/pass_clock.hpp"
#include "playback/tick_rules.hpp"
#include "shell/sdl_toolkit.hpp"
#include "shell/viewer_window.hpp"

namespace orvinade {
namespace {

void BM_TickWithoutPause(benchmark::State& state) {
  SdlToolkit toolkit;
  SteadyPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.Build(form);
  form.LoadFrames();
  form.n = Running;
  for (auto _ : state) {
    ApplyTickRules(form);
    toolkit.ShowPicture(form.frames(form.l));
    toolkit.PumpEvents();
  }
  state.SetLabel(SDL_GetCurrentVideoDriver());
}
BENCHMARK(BM_TickWithoutPause)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace orvinade

BENCHMARK_MAIN();
