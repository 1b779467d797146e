// Whole-program figures on a private Xvfb: the time from launch to the first frame on screen, the
// memory of the program and what the server holds for it, its threads and the processes it
// starts, each side by side with feh and ImageMagick's animate showing the same 24 frames at the
// same pace; the latency from a key sent with xdotool to the changed frame on screen; and the
// launch beside plain feh on a machine with every core busy, and twenty of each launched at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "busy_loops.hpp"
#include "child_process.hpp"
#include "core_limit.hpp"
#include "crowd_watch.hpp"
#include "frame_matcher.hpp"
#include "process_census.hpp"
#include "screen_watch.hpp"
#include "startup_phases.hpp"
#include "stolen_time.hpp"
#include "viewer_session.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

#ifndef ORVINADE_FRAMES_DIR
#error "ORVINADE_FRAMES_DIR must name the folder of the 24 frame files"
#endif
#ifndef ORVINADE_MARKED_PROGRAM
#error "ORVINADE_MARKED_PROGRAM must name the viewer's copy with its start-up marks"
#endif

namespace orvinade::bench {
namespace {

using e2e::ChildProcess;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double MiB(std::uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// How long a program runs after its first frame before its peak memory is read: long enough to
// turn through several frames.
constexpr auto kRunBeforeMemory = std::chrono::milliseconds(1500);
// How often its threads and children are looked for meanwhile; a short-lived child can slip
// between looks.
constexpr int kChildLooks = 15;

struct LaunchFigures {
  double seconds = 0;   // launch to the drawing that completed the first frame on screen
  double earliest = 0;  // the same to the first drawing the read could not tell apart from it
  int first_frame = -1;
  long peak_kib = 0;
  std::uint64_t server_pixmap_bytes = 0;
  int threads = 0;  // the most seen from the first frame on
  std::size_t children = 0;
  std::vector<Mark> marks;  // the marked copy's, in its order; empty for every other program
};

// A stale window of the last run must not be taken for the next one's first frame.
void WaitUntilNoWindows(Display* display) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!e2e::ViewableTopLevels(display).empty()) {
    if (Clock::now() > deadline) throw std::runtime_error("a window outlived its program");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LaunchFigures MeasureLaunch(const e2e::XServer& server, ScreenWatch& watch,
                            const std::vector<std::string>& argv, const e2e::FrameMatcher& matcher,
                            bool marked) {
  WaitUntilNoWindows(server.display());
  watch.Forget();
  LaunchFigures figures;
  const auto start = Clock::now();
  ChildProcess child(
      ChildProcess::Options{.argv = argv, .env = server.ClientEnv(), .capture_stderr = marked});
  const auto shown = watch.WaitForFrame(matcher, start + std::chrono::seconds(20),
                                        [&child] { return child.Running(); });
  if (!shown) {
    throw std::runtime_error(argv.front() + (child.Running() ? " showed no frame within 20 s"
                                                             : " ended before a frame showed"));
  }
  figures.seconds = Seconds(shown->at - start);
  figures.earliest = Seconds(shown->earliest - start);
  figures.first_frame = shown->frame;
  figures.threads = ThreadCount(child.pid());
  std::set<pid_t> children = ChildrenOf(child.pid());
  for (int look = 0; look < kChildLooks; ++look) {
    std::this_thread::sleep_for(kRunBeforeMemory / kChildLooks);
    const std::set<pid_t> now = ChildrenOf(child.pid());
    children.insert(now.begin(), now.end());
    figures.threads = std::max(figures.threads, ThreadCount(child.pid()));
  }
  figures.children = children.size();
  figures.peak_kib = child.PeakResidentKiB().value_or(0);
  figures.server_pixmap_bytes = watch.PixmapBytes(shown->window).value_or(0);
  if (!child.Running()) throw std::runtime_error(argv.front() + " ended while it was measured");
  child.Kill();
  if (marked) {
    figures.marks = ReadMarks(child.Stderr(), start);
    if (figures.marks.empty()) throw std::runtime_error(argv.front() + " wrote no marks");
  }
  return figures;
}

std::vector<std::string> WithFrameFiles(std::vector<std::string> argv) {
  for (int i = 0; i < e2e::kFrameCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
    argv.push_back(std::string(ORVINADE_FRAMES_DIR) + name);
  }
  return argv;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  int offset = 0;       // where frame pixel (0, 0) lies in its window
  bool marked = false;  // writes its start-up marks to stderr
};

// The viewer, its marked copy and the programs it is compared with, showing the same 24 frames at
// its pace.
constexpr std::size_t kContenders = 5;
std::array<Contender, kContenders> Contenders() {
  return {
      Contender{.name = "viewer", .argv = {e2e::ViewerProgram()}, .offset = e2e::kFrameOffset},
      Contender{.name = "marked",
                .argv = {ORVINADE_MARKED_PROGRAM},
                .offset = e2e::kFrameOffset,
                .marked = true},
      // feh's own plain window at the pictures' size, the next picture every 0.25 s: plain, it
      // reads the first file only before the window opens; with --preload, every file.
      Contender{
          .name = "feh", .argv = WithFrameFiles({"feh", "--slideshow-delay", "0.25"}), .offset = 0},
      Contender{.name = "feh_preload",
                .argv = WithFrameFiles({"feh", "--preload", "--slideshow-delay", "0.25"}),
                .offset = 0},
      Contender{
          .name = "animate", .argv = WithFrameFiles({"animate", "-delay", "25"}), .offset = 0}};
}

// One matcher per place of the frame in a window, each decoding the 24 frames once.
using Matchers = std::map<int, e2e::FrameMatcher>;
Matchers MatchersFor(const std::array<Contender, kContenders>& contenders) {
  Matchers matchers;
  for (const Contender& c : contenders) matchers.try_emplace(c.offset, c.offset);
  return matchers;
}

// What the launches of one contender gave.
struct Tally {
  std::vector<double> seconds;
  std::vector<double> earliest;
  long peak_kib = 0;
  std::uint64_t server_pixmap_bytes = 0;
  int threads = 0;
  std::size_t children = 0;
  int frame0_first = 0;
  PhaseTally phases;
};

// Each iteration is one round: the five programs launched one after another on one server, in
// an order shuffled anew each round, so that none is always the first after an idle server. The
// argument is the number of cores the server and the programs may use (0: all). The reported time
// is the viewer's; the counters hold the medians, the peaks and the ratios of the medians (below
// 1: the viewer is faster), and the marked copy's phases.
void BM_LaunchBesideFehAndAnimate(benchmark::State& state) {
  try {
    const CoreLimit cores(static_cast<int>(state.range(0)));
    const e2e::XServer server;
    ScreenWatch watch(server.display_name());
    const std::array<Contender, kContenders> contenders = Contenders();
    const Matchers matchers = MatchersFor(contenders);
    std::array<Tally, kContenders> tallies{};
    std::array<std::size_t, kContenders> order{};
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(static_cast<std::mt19937::result_type>(20261219 + state.range(0)));
    const StolenTime stolen;
    for ([[maybe_unused]] auto _ : state) {
      std::shuffle(order.begin(), order.end(), random);
      for (const std::size_t i : order) {
        const Contender& c = contenders[i];
        Tally& t = tallies[i];
        const LaunchFigures figures =
            MeasureLaunch(server, watch, c.argv, matchers.at(c.offset), c.marked);
        t.seconds.push_back(figures.seconds);
        t.earliest.push_back(figures.earliest);
        t.peak_kib = std::max(t.peak_kib, figures.peak_kib);
        t.server_pixmap_bytes = std::max(t.server_pixmap_bytes, figures.server_pixmap_bytes);
        t.threads = std::max(t.threads, figures.threads);
        t.children = std::max(t.children, figures.children);
        t.frame0_first += figures.first_frame == 0 ? 1 : 0;
        if (c.marked) t.phases.Add(figures.marks, figures.seconds);
        if (i == 0) state.SetIterationTime(figures.seconds);
      }
    }
    state.counters["host_stole_percent"] = stolen.Percent();
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const Contender& c = contenders[i];
      const Tally& t = tallies[i];
      state.counters[c.name + "_median_ms"] = 1000 * Median(t.seconds);
      state.counters[c.name + "_median_low_ms"] = 1000 * Median(t.earliest);
      state.counters[c.name + "_worst_ms"] =
          1000 * *std::max_element(t.seconds.begin(), t.seconds.end());
      state.counters[c.name + "_peak_MiB"] = static_cast<double>(t.peak_kib) / 1024;
      state.counters[c.name + "_server_pixmap_MiB"] = MiB(t.server_pixmap_bytes);
      state.counters[c.name + "_threads"] = t.threads;
      state.counters[c.name + "_children"] = static_cast<double>(t.children);
    }
    const double viewer = Median(tallies[0].seconds);
    state.counters["viewer_per_marked"] = viewer / Median(tallies[1].seconds);
    state.counters["viewer_per_feh"] = viewer / Median(tallies[2].seconds);
    state.counters["viewer_per_feh_preload"] = viewer / Median(tallies[3].seconds);
    state.counters["viewer_per_animate"] = viewer / Median(tallies[4].seconds);
    // 1: windows were read through MIT-SHM, which narrows the span a read leaves open.
    state.counters["reads_through_shm"] = watch.reads_shared() ? 1 : 0;
    // The viewer shows frame 0 only while it loads, before the first tick turns to frame 1.
    state.counters["viewer_frame0_first"] = static_cast<double>(tallies[0].frame0_first) /
                                            static_cast<double>(tallies[0].seconds.size());
    for (const auto& [name, ms] : tallies[1].phases.MedianGapsMs()) {
      state.counters["phase_" + name + "_ms"] = ms;
    }
    state.SetLabel(std::to_string(cores.count()) + " cores (" + cores.cpus() + ")");
    std::printf("%s", tallies[1].phases.Table(std::to_string(cores.count()) + " cores").c_str());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_LaunchBesideFehAndAnimate)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The processes each program starts, from a run under strace: /proc, looked at now and then,
// misses a child that lives a millisecond, such as a failed exec of a helper. Untimed: the
// trace slows the program down.
void BM_ProcessesStartedUnderStrace(benchmark::State& state) {
  try {
    const e2e::XServer server;
    ScreenWatch watch(server.display_name());
    const std::array<Contender, kContenders> contenders = Contenders();
    const Matchers matchers = MatchersFor(contenders);
    for ([[maybe_unused]] auto _ : state) {
      for (const Contender& c : contenders) {
        if (c.marked) continue;  // the same program as the viewer
        std::string path =
            (std::filesystem::temp_directory_path() / "orvinade-bench-XXXXXX").string();
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot create a file for the trace");
        close(fd);
        std::vector<std::string> argv{"strace", "-f", "-qq", "-e", "trace=process", "-o", path};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        WaitUntilNoWindows(server.display());
        watch.Forget();
        const auto start = Clock::now();
        ChildProcess child(ChildProcess::Options{.argv = argv, .env = server.ClientEnv()});
        const auto shown =
            watch.WaitForFrame(matchers.at(c.offset), start + std::chrono::seconds(20),
                               [&child] { return child.Running(); });
        if (shown) std::this_thread::sleep_for(kRunBeforeMemory);
        // The traced program and whatever it started are ended first, so that strace sees
        // them go, writes out the rest of the trace and ends by itself.
        for (const pid_t traced : ChildrenOf(child.pid())) kill(traced, SIGKILL);
        if (!child.WaitFor(std::chrono::seconds(3))) {
          throw std::runtime_error("strace did not end after " + c.name);
        }
        std::ifstream in(path);
        const std::string trace((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
        if (!shown) throw std::runtime_error(c.name + " under strace showed no frame");
        if (trace.find("execve(") == std::string::npos) {
          throw std::runtime_error("strace wrote no trace of " + c.name);
        }
        const StartedProcesses started = ParseProcessTrace(trace);
        state.counters[c.name + "_processes"] = started.processes;
        state.counters[c.name + "_execs_after_own"] = started.execs;
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_ProcessesStartedUnderStrace)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    for ([[maybe_unused]] auto _ : state) {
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

// The viewer and plain feh with the first frame file alone, as a user starts an image viewer.
struct Plain {
  std::string name;
  std::vector<std::string> argv;
  int offset = 0;
};
std::array<Plain, 2> ViewerAndPlainFeh() {
  return {Plain{.name = "viewer", .argv = {e2e::ViewerProgram()}, .offset = e2e::kFrameOffset},
          Plain{.name = "feh",
                .argv = {"feh", std::string(ORVINADE_FRAMES_DIR) + "/frame00.jpg"},
                .offset = 0}};
}

// Launch to the first frame on screen, nothing more: the program is ended once it shows.
FrameShown LaunchToFirstFrame(const e2e::XServer& server, ScreenWatch& watch, const Plain& plain,
                              const e2e::FrameMatcher& matcher, Clock::time_point* start) {
  WaitUntilNoWindows(server.display());
  watch.Forget();
  *start = Clock::now();
  ChildProcess child(ChildProcess::Options{.argv = plain.argv, .env = server.ClientEnv()});
  const auto shown = watch.WaitForFrame(matcher, *start + std::chrono::seconds(20),
                                        [&child] { return child.Running(); });
  if (!shown) {
    throw std::runtime_error(plain.name + (child.Running() ? " showed no frame within 20 s"
                                                           : " ended before a frame showed"));
  }
  if (!child.Running()) throw std::runtime_error(plain.name + " ended right after its frame");
  child.Kill();
  return *shown;
}

// A machine kept busy: one loop spinning on each core the server and the programs may use, from
// before the first launch to after the last. Each iteration is one round of the viewer and plain
// feh, in an order shuffled anew each round. The argument is the number of cores (0: all). The
// reported time is the viewer's; the counters hold the medians and their ratio (below 1: the
// viewer is faster), and the share of their cores the loops got.
void BM_LaunchUnderLoad(benchmark::State& state) {
  try {
    const CoreLimit cores(static_cast<int>(state.range(0)));
    const e2e::XServer server;
    ScreenWatch watch(server.display_name());
    const std::array<Plain, 2> plains = ViewerAndPlainFeh();
    const std::array<e2e::FrameMatcher, 2> matchers{e2e::FrameMatcher(plains[0].offset),
                                                    e2e::FrameMatcher(plains[1].offset)};
    std::array<std::vector<double>, 2> seconds;
    std::array<std::size_t, 2> order{0, 1};
    std::mt19937 random(static_cast<std::mt19937::result_type>(20261220 + state.range(0)));
    BusyLoops load(cores.cores());
    const StolenTime stolen;
    for ([[maybe_unused]] auto _ : state) {
      std::shuffle(order.begin(), order.end(), random);
      for (const std::size_t i : order) {
        Clock::time_point start;
        const FrameShown shown = LaunchToFirstFrame(server, watch, plains[i], matchers[i], &start);
        seconds[i].push_back(Seconds(shown.at - start));
        if (i == 0) state.SetIterationTime(seconds[i].back());
      }
      if (!load.AllRunning()) throw std::runtime_error("a busy loop ended while the benchmark ran");
    }
    // Read before the loops stop: a loop that died early would have left the machine idle.
    state.counters["busy_loop_share"] = load.Share();
    state.counters["host_stole_percent"] = stolen.Percent();
    for (std::size_t i = 0; i < plains.size(); ++i) {
      state.counters[plains[i].name + "_median_ms"] = 1000 * Median(seconds[i]);
      state.counters[plains[i].name + "_worst_ms"] =
          1000 * *std::max_element(seconds[i].begin(), seconds[i].end());
    }
    state.counters["viewer_per_feh"] = Median(seconds[0]) / Median(seconds[1]);
    state.SetLabel(std::to_string(cores.count()) + " cores (" + cores.cpus() + "), each busy");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_LaunchUnderLoad)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t kCrowd = 20;

// Closes the descriptors it holds when it goes.
struct Descriptors {
  std::vector<int> fds;
  Descriptors() = default;
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  ~Descriptors() { CloseAll(); }
  void CloseAll() {
    for (const int fd : fds) close(fd);
    fds.clear();
  }
};

struct CrowdFigures {
  double all = 0;      // the start to the drawing that completed the last window's first frame
  double all_low = 0;  // the same to the first drawing the reads could not tell apart from it
  double first = 0;    // the start to the first window's first frame
};

// Starts `kCrowd` copies of one program at the same moment and times them until every one has a
// frame on screen. Each copy is started first as a shell that says it is ready and waits; the
// start is the moment they are all let go, so the time they take to fork and exec counts and the
// harness's own starting of them does not.
CrowdFigures LaunchCrowd(const e2e::XServer& server, CrowdWatch& watch, const Plain& plain,
                         const e2e::FrameMatcher& matcher) {
  WaitUntilNoWindows(server.display());
  watch.Forget();
  Descriptors gates;
  std::vector<ChildProcess> children;
  children.reserve(kCrowd);
  for (std::size_t i = 0; i < kCrowd; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      throw std::runtime_error("no socket pair to start a launch with");
    }
    gates.fds.push_back(pair[0]);
    const std::string fd = std::to_string(pair[1]);
    // The end of the socket, when the harness closes its side, is the signal to go.
    std::string gate = "printf r >&";
    gate += fd;
    gate += " && read -r _ <&";
    gate += fd;
    gate += "; exec \"$0\" \"$@\"";
    std::vector<std::string> argv{"bash", "-c", gate};
    argv.insert(argv.end(), plain.argv.begin(), plain.argv.end());
    try {
      children.emplace_back(
          ChildProcess::Options{.argv = argv, .env = server.ClientEnv(), .inherit_fd = pair[1]});
    } catch (...) {
      close(pair[1]);
      throw;
    }
    close(pair[1]);
  }
  for (const int fd : gates.fds) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 10000) != 1 || read(fd, &byte, 1) != 1 || byte != 'r') {
      throw std::runtime_error("a " + plain.name + " launch did not get ready");
    }
  }
  const auto start = Clock::now();
  gates.CloseAll();
  const std::vector<FrameShown> shown =
      watch.WaitForFrames(kCrowd, matcher, start + std::chrono::seconds(20), [&children] {
        return std::all_of(children.begin(), children.end(),
                           [](ChildProcess& child) { return child.Running(); });
      });
  for (ChildProcess& child : children) {
    if (!child.Running()) {
      throw std::runtime_error(
          "a " + plain.name + " ended before all " + std::to_string(kCrowd) +
          " showed a frame: " + child.WaitFor(std::chrono::milliseconds(0))->Describe());
    }
  }
  if (shown.size() < kCrowd) {
    throw std::runtime_error("only " + std::to_string(shown.size()) + " of " +
                             std::to_string(kCrowd) + " " + plain.name +
                             " windows showed a frame within 20 s");
  }
  // One window a launch: a program that opened two would otherwise stand in for one that
  // opened none.
  std::set<pid_t> launched, shown_by;
  for (const ChildProcess& child : children) launched.insert(child.pid());
  for (const FrameShown& window : shown) {
    const std::optional<pid_t> pid = watch.ClientPid(window.window);
    if (!pid)
      throw std::runtime_error("the server cannot tell who made a " + plain.name + " window");
    shown_by.insert(*pid);
  }
  if (shown_by != launched) {
    throw std::runtime_error("the windows with a frame are not one for each " + plain.name +
                             " launched");
  }
  CrowdFigures figures{0, 0, 20};
  for (const FrameShown& window : shown) {
    figures.all = std::max(figures.all, Seconds(window.at - start));
    figures.all_low = std::max(figures.all_low, Seconds(window.earliest - start));
    figures.first = std::min(figures.first, Seconds(window.at - start));
  }
  for (ChildProcess& child : children) child.Kill();
  return figures;
}

// Twenty copies of the viewer started at the same moment on one server, then twenty of plain
// feh, in rounds that take turns at going first. The argument is the number of cores (0: all).
// The reported time is the viewer's until all twenty show a frame; the counters hold the medians
// of that and of the first to show, for each, and the ratio of the medians (below 1: the viewer
// is faster).
void BM_TwentyLaunchesAtOnce(benchmark::State& state) {
  try {
    const CoreLimit cores(static_cast<int>(state.range(0)));
    const e2e::XServer server;
    CrowdWatch watch(server.display_name());
    const std::array<Plain, 2> plains = ViewerAndPlainFeh();
    const std::array<e2e::FrameMatcher, 2> matchers{e2e::FrameMatcher(plains[0].offset),
                                                    e2e::FrameMatcher(plains[1].offset)};
    std::array<std::vector<double>, 2> all, all_low, first;
    int round = 0;
    const StolenTime stolen;
    for ([[maybe_unused]] auto _ : state) {
      const std::array<std::size_t, 2> order =
          round++ % 2 == 0 ? std::array<std::size_t, 2>{0, 1} : std::array<std::size_t, 2>{1, 0};
      for (const std::size_t i : order) {
        const CrowdFigures figures = LaunchCrowd(server, watch, plains[i], matchers[i]);
        all[i].push_back(figures.all);
        all_low[i].push_back(figures.all_low);
        first[i].push_back(figures.first);
        if (i == 0) state.SetIterationTime(figures.all);
      }
    }
    state.counters["host_stole_percent"] = stolen.Percent();
    for (std::size_t i = 0; i < plains.size(); ++i) {
      state.counters[plains[i].name + "_all_median_ms"] = 1000 * Median(all[i]);
      state.counters[plains[i].name + "_all_median_low_ms"] = 1000 * Median(all_low[i]);
      state.counters[plains[i].name + "_all_worst_ms"] =
          1000 * *std::max_element(all[i].begin(), all[i].end());
      state.counters[plains[i].name + "_first_median_ms"] = 1000 * Median(first[i]);
    }
    state.counters["viewer_per_feh"] = Median(all[0]) / Median(all[1]);
    state.counters["reads_through_shm"] = watch.reads_shared() ? 1 : 0;
    state.SetLabel(std::to_string(cores.count()) + " cores (" + cores.cpus() + ")");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_TwentyLaunchesAtOnce)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvinade::bench

BENCHMARK_MAIN();
