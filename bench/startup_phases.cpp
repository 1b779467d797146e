#include "startup_phases.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orvinade::bench {
namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the time up to each mark was spent on.
std::string Covers(const std::string& phase) {
  static const std::map<std::string, std::string> kCovers = {
      {"main", "exec: fork, exec, loading, to the toolkit's build"},
      {"connected", "connect: the X connection opened"},
      {"window", "window: visual, window, properties"},
      {"decoded", "decode: the rest of the 24 decodes, pixmaps made"},
      {"mapped", "map: mapped, to the first Expose"},
      {"copied", "first copy: frame 0 sent"},
      {"on_screen", "on screen: the server's drawing seen"},
      {"deferred", "after frame 0: keymap, settings, icon, unmap"},
  };
  const auto it = kCovers.find(phase);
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
    long long ns = 0;
    if (!(words >> word >> phase >> ns) || word != "mark") continue;
    marks.push_back({phase, static_cast<double>(ns - launch_ns) / 1e9});
  }
  return marks;
}

void PhaseTally::Add(std::vector<Mark> marks, double on_screen_seconds) {
  auto copied =
      std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.phase == "copied"; });
  marks.insert(copied == marks.end() ? marks.end() : copied + 1, {"on_screen", on_screen_seconds});
  if (launches_++ == 0) {
    for (const Mark& m : marks) order_.push_back(m.phase);
  }
  double before = 0;
  for (const Mark& m : marks) {
    gaps_[m.phase].push_back(m.seconds - before);
    since_launch_[m.phase].push_back(m.seconds);
    before = m.seconds;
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
  std::snprintf(line, sizeof line, "  %-52s %8s %12s\n", "phase", "length", "from launch");
  out += line;
  for (const std::string& phase : order_) {
    const auto gaps = gaps_.find(phase);
    const auto since = since_launch_.find(phase);
    if (gaps == gaps_.end() || since == since_launch_.end()) continue;
    std::snprintf(line, sizeof line, "  %-52s %5.1f ms %9.1f ms\n", Covers(phase).c_str(),
                  1000 * Median(gaps->second), 1000 * Median(since->second));
    out += line;
  }
  return out;
}

}  // namespace orvinade::bench
