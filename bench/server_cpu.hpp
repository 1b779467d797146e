// The processor time a display server spends while a benchmark drives it: the server's user and
// system time from /proc/<pid>/stat over a stretch of wall time, as a share of one core. Reads
// only; it never signals the server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace orvinade::bench {

// User plus system time of process `pid` (all its threads) so far; nullopt once it is gone.
std::optional<std::chrono::nanoseconds> ProcessCpuTime(pid_t pid);

// From construction to Percent(): the server's processor time per second of wall time, in
// percent of one core.
class ServerCpu {
 public:
  explicit ServerCpu(pid_t pid);
  // Throws std::runtime_error when the server is gone.
  double Percent() const;

 private:
  pid_t pid_;
  std::chrono::nanoseconds cpu_start_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace orvinade::bench
