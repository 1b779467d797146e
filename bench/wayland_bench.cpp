// The viewer on Wayland beside X11, in one run: launch to the first frame on a private headless
// sway (read back through wlr-screencopy, timed by the compositor's presentation of the output
// frame, the output at 500 Hz so that a frame is presented within 2 ms of its commit) and on a
// private Xvfb (timed by DAMAGE, as viewer_bench does), the two launched in turn, on all cores and
// on two, with the marked copy's start-up phases on each; and the cost of one tick without its
// pause on each toolkit, wall time and the benchmark's own CPU time, with the display server's CPU
// at that fastest pace as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "core_limit.hpp"
#include "frame_matcher.hpp"
#include "playback/pass_clock.hpp"
#include "playback/tick_rules.hpp"
#include "private_xvfb.hpp"
#include "screen_watch.hpp"
#include "server_cpu.hpp"
#include "startup_phases.hpp"
#include "stolen_time.hpp"
#include "sway_screen_watch.hpp"
#include "sway_session.hpp"
#include "viewer_session.hpp"
#include "wayland/wayland_toolkit.hpp"
#include "window/viewer_window.hpp"
#include "x11/x11_toolkit.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

#ifndef ORVINADE_MARKED_PROGRAM
#error "ORVINADE_MARKED_PROGRAM must name the viewer's copy with its start-up marks"
#endif

namespace orvinade::bench {
namespace {

using e2e::ChildProcess;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Env(const e2e::EnvChanges& env, const std::string& name) {
  const auto it = env.find(name);
  return it != env.end() && it->second ? *it->second : std::string();
}

void SetEnv(const e2e::EnvChanges& env) {
  for (const auto& [name, value] : env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// The headless sway with its output presenting at 500 Hz.
void FastOutput(e2e::SwaySession& sway) {
  sway.Swaymsg({"--", "output", "HEADLESS-1", "mode", "--custom", "1024x768@500Hz"});
}

// The frame on sway's screen now, or with `damaged_until`, once the screen next changes.
std::optional<int> FrameOnSway(SwayScreenWatch& watch, const e2e::FrameMatcher& matcher,
                               Clock::time_point* presented,
                               std::optional<Clock::time_point> damaged_until = std::nullopt) {
  const auto shot =
      damaged_until
          ? watch.CopyDamaged(e2e::kSwayWindowX, e2e::kSwayWindowY, e2e::kWindowWidth,
                              e2e::kWindowHeight, *damaged_until)
          : watch.Copy(e2e::kSwayWindowX, e2e::kSwayWindowY, e2e::kWindowWidth, e2e::kWindowHeight);
  if (!shot) return std::nullopt;
  if (presented != nullptr) *presented = shot->presented;
  const int frame = matcher.Identify(shot->capture).frame;
  return frame >= 0 ? std::optional<int>(frame) : std::nullopt;
}

// One launch: to the first frame on screen, which frame that was, and the marked copy's marks.
struct Launched {
  double seconds = 0;
  int frame = -1;
  std::vector<Mark> marks;  // empty but for the marked copy
};

// The marked copy writes its marks once its start-up is over, which may be a little after its
// first frame is on screen.
std::vector<Mark> MarksOf(ChildProcess& viewer, Clock::time_point start) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<Mark> marks = ReadMarks(viewer.Stderr(), start);
    if (!marks.empty()) return marks;
    if (!viewer.Running() || Clock::now() > deadline) {
      throw std::runtime_error("the marked copy wrote no marks");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

const char* Program(bool marked) {
  return marked ? ORVINADE_MARKED_PROGRAM : e2e::ViewerProgram();
}

Launched LaunchOnSway(e2e::SwaySession& sway, SwayScreenWatch& watch,
                      const e2e::FrameMatcher& matcher, bool marked) {
  // The last run's window gone from the screen first.
  const auto clear_deadline = Clock::now() + std::chrono::seconds(5);
  while (FrameOnSway(watch, matcher, nullptr)) {
    if (Clock::now() > clear_deadline) throw std::runtime_error("a window outlived its viewer");
  }
  const auto start = Clock::now();
  ChildProcess viewer(ChildProcess::Options{
      .argv = {Program(marked)}, .env = sway.ClientEnv(), .capture_stderr = marked});
  const auto deadline = start + std::chrono::seconds(20);
  for (;;) {
    // Waiting for the screen to change, as the X11 side waits for DAMAGE: a copy of every output
    // frame would take a core of two from the viewer.
    Clock::time_point presented;
    if (const std::optional<int> frame = FrameOnSway(
            watch, matcher, &presented, Clock::now() + std::chrono::milliseconds(100))) {
      Launched launched{.seconds = Seconds(presented - start), .frame = *frame, .marks = {}};
      if (marked) launched.marks = MarksOf(viewer, start);
      viewer.Kill();
      return launched;
    }
    if (!viewer.Running()) throw std::runtime_error("the viewer ended before a frame showed");
    if (Clock::now() > deadline) throw std::runtime_error("no frame on sway within 20 s");
  }
}

Launched LaunchOnX11(const e2e::XServer& server, ScreenWatch& watch,
                     const e2e::FrameMatcher& matcher, bool marked) {
  const auto clear_deadline = Clock::now() + std::chrono::seconds(5);
  while (!e2e::ViewableTopLevels(server.display()).empty()) {
    if (Clock::now() > clear_deadline) throw std::runtime_error("a window outlived its viewer");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  watch.Forget();
  const auto start = Clock::now();
  ChildProcess viewer(ChildProcess::Options{
      .argv = {Program(marked)}, .env = server.ClientEnv(), .capture_stderr = marked});
  const auto shown = watch.WaitForFrame(matcher, start + std::chrono::seconds(20),
                                        [&viewer] { return viewer.Running(); });
  if (!shown) throw std::runtime_error("no frame on the X server within 20 s");
  Launched launched{.seconds = Seconds(shown->at - start), .frame = shown->frame, .marks = {}};
  if (marked) launched.marks = MarksOf(viewer, start);
  viewer.Kill();
  return launched;
}

// The launches of one program on one display.
struct Tally {
  std::vector<double> seconds;
  int frame0_first = 0;
  PhaseTally phases;

  void Add(const Launched& launched) {
    seconds.push_back(launched.seconds);
    frame0_first += launched.frame == 0 ? 1 : 0;
    if (!launched.marks.empty()) phases.Add(launched.marks, launched.seconds);
  }
  double Frame0First() const {
    return static_cast<double>(frame0_first) / static_cast<double>(seconds.size());
  }
};

// Each iteration launches the viewer once on each, in alternating order, then the marked copy
// once on each, whose phases show where the time goes. The argument is the number of cores the
// servers and the programs may use (0: all). The reported time is the Wayland launch's; the
// counters hold both medians, the worst of each, their ratio, and how often frame 0 was the
// first frame seen.
void BM_LaunchOnSwayBesideX11(benchmark::State& state) {
  try {
    if (const auto why = e2e::SwaySession::Unavailable()) throw std::runtime_error(*why);
    const CoreLimit cores(static_cast<int>(state.range(0)));
    e2e::SwaySession sway;
    FastOutput(sway);
    const e2e::EnvChanges env = sway.ClientEnv();
    SwayScreenWatch sway_watch(Env(env, "XDG_RUNTIME_DIR"), sway.socket_name());
    const e2e::XServer server;
    ScreenWatch x_watch(server.display_name());
    const e2e::FrameMatcher matcher;
    Tally wayland, x11, wayland_marked, x11_marked;
    bool wayland_first = true;
    const StolenTime stolen;
    for ([[maybe_unused]] auto _ : state) {
      if (wayland_first) wayland.Add(LaunchOnSway(sway, sway_watch, matcher, false));
      x11.Add(LaunchOnX11(server, x_watch, matcher, false));
      if (!wayland_first) wayland.Add(LaunchOnSway(sway, sway_watch, matcher, false));
      state.SetIterationTime(wayland.seconds.back());
      wayland_first = !wayland_first;
      wayland_marked.Add(LaunchOnSway(sway, sway_watch, matcher, true));
      x11_marked.Add(LaunchOnX11(server, x_watch, matcher, true));
    }
    state.counters["host_stole_percent"] = stolen.Percent();
    state.counters["wayland_median_ms"] = 1000 * Median(wayland.seconds);
    state.counters["wayland_worst_ms"] =
        1000 * *std::max_element(wayland.seconds.begin(), wayland.seconds.end());
    state.counters["x11_median_ms"] = 1000 * Median(x11.seconds);
    state.counters["x11_worst_ms"] =
        1000 * *std::max_element(x11.seconds.begin(), x11.seconds.end());
    state.counters["wayland_per_x11"] = Median(wayland.seconds) / Median(x11.seconds);
    state.counters["wayland_frame0_first"] = wayland.Frame0First();
    state.counters["x11_frame0_first"] = x11.Frame0First();
    const std::string label = std::to_string(cores.count()) + " cores (" + cores.cpus() + ")";
    state.SetLabel(label);
    std::printf("%s", wayland_marked.phases.Table("headless sway, " + label).c_str());
    std::printf("%s", x11_marked.phases.Table("Xvfb, " + label).c_str());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_LaunchOnSwayBesideX11)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The ticks at the fastest pace, with `server`'s CPU from the first tick until `finish` has seen
// the server handle every tick's requests.
template <typename ToolkitT, typename Finish>
void RunTicks(benchmark::State& state, ToolkitT& toolkit, pid_t server, Finish finish) {
  SteadyPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.Build(form);
  form.LoadFrames();
  form.n = Running;
  finish();
  const ServerCpu cpu(server);
  for (auto _ : state) {
    ApplyTickRules(form);
    toolkit.ShowPicture(form.frames(form.l));
    toolkit.PumpEvents();
  }
  finish();
  state.counters["server_cpu_percent"] = cpu.Percent();
}

// One tick: the tick rules, the lookup, one attach, damage and commit, and one pump.
void BM_WaylandTickWithoutPause(benchmark::State& state) {
  try {
    if (const auto why = e2e::SwaySession::Unavailable()) throw std::runtime_error(*why);
    e2e::SwaySession sway;
    SetEnv(sway.ClientEnv());
    std::string why;
    const auto toolkit = WaylandToolkit::Connect(why);
    if (!toolkit) throw std::runtime_error(why);
    // The compositor has handled every commit before the next run measures anything.
    RunTicks(state, *toolkit, sway.compositor().pid(), [&] { toolkit->WindowRequest(); });
    state.SetLabel("headless sway, pixman");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_WaylandTickWithoutPause)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same on X11 in the same run: one server-side copy and one pump.
void BM_X11TickWithoutPause(benchmark::State& state) {
  const testing::PrivateXvfb server(24);
  setenv("DISPLAY", server.display_name().c_str(), 1);
  std::string why;
  const auto toolkit = X11Toolkit::Connect(why);
  if (!toolkit) {
    state.SkipWithError(why.c_str());
    return;
  }
  RunTicks(state, *toolkit, server.pid(), [&] { toolkit->Sync(); });
  state.SetLabel("Xvfb depth 24");
}
BENCHMARK(BM_X11TickWithoutPause)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace orvinade::bench

BENCHMARK_MAIN();
