/*
 * Turns the marked copy's stderr into medians per phase over many launches. ReadMarks parses one
 * launch's text into marks measured from that launch; PhaseTally::Add puts the screen sighting
 * among them and files each mark's gap, time from launch and CPU time under its phase name.
 * MedianGapsMs and Table read those samples in the order the first Add fixed.
 */
#include "startup_phases.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orvinade::bench {
namespace {

// Takes its own copy because it sorts. An even count gives the mean of the middle two, so {4, 1,
// 3, 2} gives 2.5; no values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the time up to each mark was spent on.
std::string Covers(const std::string& phase) {
  static const std::map<std::string, std::string> kCovers = {
      {"main", "exec: fork, exec, loading, to main"},
      {"connected", "connect: no compositor, the X connection opened"},
      {"window", "window: X visual, atoms; Wayland surface, toplevel, seat"},
      {"attached", "how the frames go to the server, asked of it"},
      {"started", "decoder threads started"},
      {"decoded", "decode: the 24 decodes into files, each frame's pixmap or buffer"},
      {"configured", "the compositor's answer to the empty area awaited"},
      {"mapped", "map: mapped and painted (behind a window manager, at its first Expose)"},
      {"copied", "first copy: frame 0 sent"},
      {"on_screen", "on screen: the server's drawing seen"},
      {"pumped", "to the first pump, in the loading of the frames"},
      {"deferred", "at the first pump: keymap, settings, icon, memory freed"},
  };
  const auto it = kCovers.find(phase);
  // A phase without an entry is shown under its own name, so a new mark still gets a readable row.
  return it == kCovers.end() ? phase : it->second;
}

}  // namespace

std::vector<Mark> ReadMarks(const std::string& text, std::chrono::steady_clock::time_point launch) {
  const long long launch_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(launch.time_since_epoch()).count();
  std::vector<Mark> marks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, phase;
    long long ns = 0, user_us = 0, system_us = 0;
    if (!(words >> word >> phase >> ns >> user_us >> system_us) || word != "mark") continue;
    // Subtracting as integers first keeps the nanoseconds exact: a mark at 5,002,000,000 with the
    // launch at 5,000,000,000 becomes 0.002 s.
    marks.push_back({phase, static_cast<double>(ns - launch_ns) / 1e9,
                     static_cast<double>(user_us) / 1e6, static_cast<double>(system_us) / 1e6});
  }
  return marks;
}

void PhaseTally::Add(std::vector<Mark> marks, double on_screen_seconds) {
  auto copied =
      std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.phase == "copied"; });
  // Without a "copied" mark the sighting goes last.
  marks.insert(copied == marks.end() ? marks.end() : copied + 1, {"on_screen", on_screen_seconds});
  // The first launch alone sets the rows; a phase that appears only in later launches is stored
  // but not listed.
  if (launches_++ == 0) {
    for (const Mark& m : marks) order_.push_back(m.phase);
  }
  Mark before{};
  for (const Mark& m : marks) {
    gaps_[m.phase].push_back(m.seconds - before.seconds);
    since_launch_[m.phase].push_back(m.seconds);
    // The screen's mark has no CPU times of its own: it counts none.
    if (m.phase != "on_screen") {
      // CPU time is counted from the last mark that had any. With "copied" at 40 ms and 30 ms of
      // CPU, "on_screen" at 43 ms and "pumped" at 45 ms and 34 ms of CPU, "pumped" gets a gap of 2
      // ms but 4 ms of CPU.
      cpu_[m.phase].push_back(m.user_seconds + m.system_seconds - before.user_seconds -
                              before.system_seconds);
      before.user_seconds = m.user_seconds;
      before.system_seconds = m.system_seconds;
    }
    before.seconds = m.seconds;
  }
}

std::vector<std::pair<std::string, double>> PhaseTally::MedianGapsMs() const {
  std::vector<std::pair<std::string, double>> out;
  for (const std::string& phase : order_) {
    const auto it = gaps_.find(phase);
    if (it != gaps_.end()) out.emplace_back(phase, 1000 * Median(it->second));
  }
  return out;
}

std::string PhaseTally::Table(const std::string& title) const {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "Start-up phases of the marked copy, %s, medians of %zu:\n",
                title.c_str(), launches_);
  out += line;
  std::snprintf(line, sizeof line, "  %-52s %8s %12s %8s\n", "phase", "length", "from launch",
                "CPU");
  out += line;
  // A phase without samples gives 0.0, so the CPU column of "on_screen" means not measured, not
  // idle.
  auto median_ms = [](const std::map<std::string, std::vector<double>>& of,
                      const std::string& phase) {
    const auto it = of.find(phase);
    return it == of.end() ? 0.0 : 1000 * Median(it->second);
  };
  for (const std::string& phase : order_) {
    std::snprintf(line, sizeof line, "  %-52s %5.1f ms %9.1f ms %5.1f ms\n", Covers(phase).c_str(),
                  median_ms(gaps_, phase), median_ms(since_launch_, phase), median_ms(cpu_, phase));
    out += line;
  }
  return out;
}

}  // namespace orvinade::bench
