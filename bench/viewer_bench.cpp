// Whole-program figures on a private Xvfb: the time from launch to the first frame on screen and
// the peak memory, each side by side with ImageMagick's animate showing the same 24 frames at
// the same pace, and the latency from a key sent with xdotool to the changed frame on screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "frame_matcher.hpp"
#include "viewer_session.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

#ifndef ORVINADE_FRAMES_DIR
#error "ORVINADE_FRAMES_DIR must name the folder of the 24 frame files"
#endif

namespace orvinade::bench {
namespace {

using e2e::ChildProcess;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// How long a program runs after its first frame before its peak memory is read: long enough to
// turn through several frames.
constexpr auto kRunBeforeMemory = std::chrono::milliseconds(1500);

struct LaunchFigures {
  double seconds = 0;  // launch to the first of the 24 frames on screen
  int first_frame = -1;
  long peak_kib = 0;
};

// Polls without pause so that the first frame is seen within about a millisecond.
std::optional<int> FrameOnScreen(Display* display, const e2e::FrameMatcher& matcher) {
  for (Window w : e2e::ViewableTopLevels(display)) {
    if (const auto capture = e2e::Grab(display, w)) {
      const e2e::FrameMatch match = matcher.Identify(*capture);
      if (match.frame >= 0) return match.frame;
    }
  }
  return std::nullopt;
}

// A stale window of the last run must not be taken for the next one's first frame.
void WaitUntilNoWindows(Display* display) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!e2e::ViewableTopLevels(display).empty()) {
    if (Clock::now() > deadline) throw std::runtime_error("a window outlived its program");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LaunchFigures MeasureLaunch(const e2e::XServer& server, const std::vector<std::string>& argv,
                            const e2e::FrameMatcher& matcher) {
  WaitUntilNoWindows(server.display());
  LaunchFigures figures;
  const auto start = Clock::now();
  ChildProcess child(ChildProcess::Options{.argv = argv, .env = server.ClientEnv()});
  for (;;) {
    if (const auto frame = FrameOnScreen(server.display(), matcher)) {
      figures.seconds = Seconds(Clock::now() - start);
      figures.first_frame = *frame;
      break;
    }
    if (!child.Running()) throw std::runtime_error(argv.front() + " ended before a frame showed");
    if (Clock::now() - start > std::chrono::seconds(20)) {
      throw std::runtime_error(argv.front() + " showed no frame within 20 s");
    }
  }
  std::this_thread::sleep_for(kRunBeforeMemory);
  figures.peak_kib = child.PeakResidentKiB().value_or(0);
  child.Kill();
  return figures;
}

std::vector<std::string> AnimateCommand() {
  std::vector<std::string> argv{"animate", "-delay", "25"};
  for (int i = 0; i < e2e::kFrameCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
    argv.push_back(std::string(ORVINADE_FRAMES_DIR) + name);
  }
  return argv;
}

// Each iteration launches both programs, in turn first, on one server; the reported time is the
// viewer's, the counters hold both and their ratios (viewer / animate: below 1 is better).
void BM_LaunchAndMemoryBesideAnimate(benchmark::State& state) {
  try {
    const e2e::XServer server;
    const e2e::FrameMatcher viewer_matcher;                 // inside the picture's 2-pixel edge
    const e2e::FrameMatcher animate_matcher(/*offset=*/0);  // a plain window
    const std::vector<std::string> viewer{e2e::ViewerProgram()};
    const std::vector<std::string> animate = AnimateCommand();
    double viewer_total = 0, animate_total = 0, viewer_worst = 0;
    long viewer_peak = 0, animate_peak = 0;
    int frame0_first = 0, runs = 0;
    for (auto _ : state) {
      LaunchFigures ours, theirs;
      if (runs % 2 == 0) {
        ours = MeasureLaunch(server, viewer, viewer_matcher);
        theirs = MeasureLaunch(server, animate, animate_matcher);
      } else {
        theirs = MeasureLaunch(server, animate, animate_matcher);
        ours = MeasureLaunch(server, viewer, viewer_matcher);
      }
      state.SetIterationTime(ours.seconds);
      ++runs;
      viewer_total += ours.seconds;
      animate_total += theirs.seconds;
      viewer_worst = std::max(viewer_worst, ours.seconds);
      viewer_peak = std::max(viewer_peak, ours.peak_kib);
      animate_peak = std::max(animate_peak, theirs.peak_kib);
      frame0_first += ours.first_frame == 0 ? 1 : 0;
    }
    state.counters["viewer_ms"] = 1000 * viewer_total / runs;
    state.counters["viewer_worst_ms"] = 1000 * viewer_worst;
    state.counters["animate_ms"] = 1000 * animate_total / runs;
    state.counters["launch_ratio"] = viewer_total / animate_total;
    state.counters["viewer_peak_MiB"] = static_cast<double>(viewer_peak) / 1024;
    state.counters["animate_peak_MiB"] = static_cast<double>(animate_peak) / 1024;
    state.counters["memory_ratio"] =
        static_cast<double>(viewer_peak) / static_cast<double>(animate_peak);
    // The viewer shows frame 0 only while it loads, before the first tick turns to frame 1.
    state.counters["frame0_seen_first"] = static_cast<double>(frame0_first) / runs;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_LaunchAndMemoryBesideAnimate)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the moment xdotool is started with "*" (a step, the model standing) to the first capture
// that shows the next frame. The key lands in the pump at the end of a tick and acts on the next
// one, so the latency is spread over one tick (250 ms at the starting pace); a random wait before
// each key samples that spread evenly.
void BM_KeyToChangedFrame(benchmark::State& state) {
  try {
    e2e::ViewerSession session;
    session.Launch();
    session.Key("slash");  // stop where it stands
    if (!session.SettledFrame(0.6, 5.0)) throw std::runtime_error("the model did not stop");
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> phase_ms(0, 250);
    double worst = 0, xdotool_total = 0;
    int runs = 0;
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));
      const int before = session.Current().frame;
      const double sent = session.Now();
      session.Key("asterisk");
      xdotool_total += session.Now() - sent;
      ++runs;
      e2e::Sample now = session.Current();
      while (now.frame == before || now.frame < 0) {
        if (now.t - sent > 2.0) throw std::runtime_error("the step never showed");
        now = session.Current();
      }
      if (e2e::StepBetween(before, now.frame) != 1) {
        throw std::runtime_error("the key did not step one frame on");
      }
      state.SetIterationTime(now.t - sent);
      worst = std::max(worst, now.t - sent);
    }
    state.counters["worst_ms"] = 1000 * worst;
    // Of each latency, the time xdotool takes from its start to its end (the key is sent before).
    state.counters["xdotool_ms"] = 1000 * xdotool_total / runs;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_KeyToChangedFrame)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvinade::bench

BENCHMARK_MAIN();
