// Load for a benchmark: one child process per given core, pinned to it and spinning without a
// pause, so that whatever else runs there gets only its share of the core. Owns the children:
// they are killed and reaped when it goes, and they die with the benchmark if it is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace orvinade::bench {

class BusyLoops {
 public:
  // Throws std::runtime_error when a child cannot be started or pinned.
  explicit BusyLoops(const std::vector<int>& cores);
  ~BusyLoops();
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

  // Whether every loop is still spinning.
  bool AllRunning();
  // The processor time the loops took since they started, per loop, as a share of the time
  // that passed: near 1 while nothing else runs on their cores, below it as others get theirs.
  // Throws once a loop is gone.
  double Share();

 private:
  struct Loop {
    pid_t pid;
    bool reaped;
  };
  // Kills and reaps the loops that are left.
  void Stop();

  std::vector<Loop> loops_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace orvinade::bench
