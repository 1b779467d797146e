// The cost of one tick without its pause on the X11 toolkit: the tick rules, the checked lookup,
// showing the frame (one server-side copy) and one event pump, against a private Xvfb that the
// benchmark starts itself. Wall time and the benchmark's own CPU time are both reported; the X
// server's work is not in the CPU figure but in a counter of its own, the server's CPU per second
// of the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "playback/pass_clock.hpp"
#include "playback/tick_rules.hpp"
#include "private_xvfb.hpp"
#include "server_cpu.hpp"
#include "window/viewer_window.hpp"
#include "x11/x11_toolkit.hpp"

namespace orvinade {
namespace {

void BM_TickWithoutPause(benchmark::State& state) {
  const testing::PrivateXvfb server(static_cast<int>(state.range(0)));
  setenv("DISPLAY", server.display_name().c_str(), 1);
  std::string why;
  const auto connected = X11Toolkit::Connect(why);
  if (!connected) {
    state.SkipWithError(why.c_str());
    return;
  }
  X11Toolkit& toolkit = *connected;
  SteadyPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.Build(form);
  form.LoadFrames();
  form.n = Running;
  toolkit.Sync();
  const bench::ServerCpu cpu(server.pid());
  for (auto _ : state) {
    ApplyTickRules(form);
    toolkit.ShowPicture(form.frames(form.l));
    toolkit.PumpEvents();
  }
  // What was sent is done by the server before the next run measures anything.
  toolkit.Sync();
  state.counters["server_cpu_percent"] = cpu.Percent();
  state.SetLabel("Xvfb depth " + std::to_string(state.range(0)));
}
BENCHMARK(BM_TickWithoutPause)
    ->Arg(24)
    ->Arg(16)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace orvinade

BENCHMARK_MAIN();
