// The stat line holds the name in parentheses, which may itself hold spaces and parentheses, so
// the fields are read after the last ')': utime and stime are the 12th and 13th after it, in
// clock ticks.
#include "server_cpu.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orvinade::bench {

std::optional<std::chrono::nanoseconds> ProcessCpuTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;  // state … cmajflt
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<long long>(
      (user + system) * 1'000'000'000ULL / static_cast<unsigned long long>(ticks_per_second)));
}

namespace {

std::chrono::nanoseconds Required(pid_t pid) {
  const auto cpu = ProcessCpuTime(pid);
  if (!cpu) throw std::runtime_error("the display server " + std::to_string(pid) + " is gone");
  return *cpu;
}

}  // namespace

ServerCpu::ServerCpu(pid_t pid)
    : pid_(pid), cpu_start_(Required(pid)), wall_start_(std::chrono::steady_clock::now()) {}

double ServerCpu::Percent() const {
  const std::chrono::nanoseconds cpu = Required(pid_) - cpu_start_;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start_;
  if (wall.count() <= 0) return 0;
  return 100 * std::chrono::duration<double>(cpu).count() / wall.count();
}

}  // namespace orvinade::bench
