// The start-up phases of the viewer's marked copy: its "mark <phase> <ns>" lines read back on the
// benchmark's clock, and their medians over many launches as a table a reader can follow. Pure:
// it runs nothing and reads no screen.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvinade::bench {

struct Mark {
  std::string phase;
  double seconds = 0;         // from the launch
  double user_seconds = 0;    // CPU time of the whole program by then, in user space
  double system_seconds = 0;  // and in the kernel
};

// The marks in `text` (the marked copy's stderr), taken against `launch` on the steady clock,
// which is the CLOCK_MONOTONIC the copy marks with. Other lines are skipped.
std::vector<Mark> ReadMarks(const std::string& text, std::chrono::steady_clock::time_point launch);

// The marks of many launches, each with the moment its first frame was seen on screen.
class PhaseTally {
 public:
  // The frame seen on screen goes in as the phase "on_screen", right after "copied".
  void Add(std::vector<Mark> marks, double on_screen_seconds);

  // Each phase in the order of the first launch, with the median of its time since the phase
  // before it (the first: since the launch), in milliseconds.
  std::vector<std::pair<std::string, double>> MedianGapsMs() const;

  // The phases as lines: what each covers, its median length, the median time from launch, and
  // the median CPU time the program spent in it, all its threads together. (The kernel splits
  // that time into user and system by tick samples, too coarsely for phases of a millisecond.)
  std::string Table(const std::string& title) const;

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> gaps_;
  std::map<std::string, std::vector<double>> since_launch_;
  std::map<std::string, std::vector<double>> cpu_;
  std::size_t launches_ = 0;
};

}  // namespace orvinade::bench
