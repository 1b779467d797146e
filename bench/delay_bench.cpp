// How closely Delay's busy pause keeps its pace: the measured pause divided by the number of
// passes times the pass duration. The pump goes to a toolkit that has nothing to deliver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "playback/animation_loop.hpp"
#include "playback/pass_clock.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {
namespace {

class QuietToolkit final : public Toolkit {
 public:
  [[noreturn]] void Run(FormEvents&) override { std::abort(); }
  PictureRef HolderPicture(std::string_view) override { return {}; }
  void ShowPicture(const PictureRef&) override {}
  void PumpEvents() override {}
  void WindowRequest() override {}
  [[noreturn]] void EndProcess() override { std::abort(); }
  [[noreturn]] void FatalError(std::string_view) override { std::abort(); }
};

void BM_DelayPace(benchmark::State& state) {
  const float k = static_cast<float>(state.range(0)) / 10.0f;  // ranges are whole numbers
  QuietToolkit toolkit;
  SteadyPassClock clock;
  const double expected_ns =
      (std::floor(static_cast<double>(k)) + 1.0) * static_cast<double>(kPassDuration.count());
  double measured_ns = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Delay(k, clock, toolkit);
    const auto end = std::chrono::steady_clock::now();
    measured_ns += std::chrono::duration<double, std::nano>(end - start).count();
  }
  const double mean_ns = measured_ns / static_cast<double>(state.iterations());
  state.counters["k"] = k;
  state.counters["pause_us"] = mean_ns / 1000.0;
  state.counters["ratio"] = mean_ns / expected_ns;
}
// k = 0, 3937.5, 80,000 and 1,000,000 (given in tenths).
BENCHMARK(BM_DelayPace)
    ->Arg(0)
    ->Arg(39375)
    ->Arg(800000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvinade

BENCHMARK_MAIN();
