// Each schedstat line holds three numbers: nanoseconds on a processor, nanoseconds waiting on a
// run queue, and the count of time slices.
#include "processor_wait.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace orvinade::e2e {

std::optional<double> ProcessorWait(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error) return std::nullopt;
  double waited = 0.0;
  for (const auto& task : tasks) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long running = 0, waiting = 0;
    if (stat >> running >> waiting) waited += static_cast<double>(waiting) * 1e-9;
  }
  return waited;
}

bool WaitOver(double now, double start, double timeout, double held_up) {
  constexpr double kLongestStretch = 3.0;
  return now >= start + std::min(timeout + held_up, kLongestStretch * timeout);
}

}  // namespace orvinade::e2e
