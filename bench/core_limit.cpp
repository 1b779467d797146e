/*
 * Ranks the allowed cores by how far their idle counters in /proc/stat grow over half a second,
 * then narrows the calling thread's affinity to the best of them. The constructor saves the old
 * mask before anything else and the destructor writes it back, so both must run on the same
 * thread.
 */
#include "core_limit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvinade::bench {
namespace {

// Idle time of each core so far, from /proc/stat, in clock ticks.
std::map<int, long long> IdleTicks() {
  std::map<int, long long> idle;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    int cpu = 0;
    long long user = 0, nice = 0, system = 0, idle_ticks = 0, iowait = 0;
    if (std::sscanf(line.c_str(), "cpu%d %lld %lld %lld %lld %lld", &cpu, &user, &nice, &system,
                    &idle_ticks, &iowait) == 6) {
      // Waiting for I/O counts as idle, since the core has nothing to run meanwhile.
      idle[cpu] = idle_ticks + iowait;
    }
  }
  return idle;
}

}  // namespace

CoreLimit::CoreLimit(int count) {
  if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) {
    throw std::runtime_error("cannot read the cores this process may use");
  }
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(static_cast<std::size_t>(cpu), &saved_)) allowed.push_back(cpu);
  }
  if (count != 0) {
    if (static_cast<int>(allowed.size()) < count) {
      throw std::runtime_error("fewer cores than " + std::to_string(count) + " to run on");
    }
    const std::map<int, long long> before = IdleTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::map<int, long long> after = IdleTicks();
    // A core missing from either sample gets 0 and so ranks among the busiest.
    auto idle = [&](int cpu) {
      const auto a = after.find(cpu), b = before.find(cpu);
      return a == after.end() || b == before.end() ? 0 : a->second - b->second;
    };
    // Ties keep the lower core first: with count 2 and growths of 10, 50, 50 and 48 ticks, cores 1
    // and 2 stay.
    std::stable_sort(allowed.begin(), allowed.end(),
                     [&](int x, int y) { return idle(x) > idle(y); });
    allowed.resize(static_cast<std::size_t>(count));
    std::sort(allowed.begin(), allowed.end());
  }
  cpu_set_t limited;
  CPU_ZERO(&limited);
  for (const int cpu : allowed) {
    CPU_SET(static_cast<std::size_t>(cpu), &limited);
    if (!cpus_.empty()) cpus_ += ',';
    cpus_ += std::to_string(cpu);
  }
  // A failed call leaves the mask as it was, so throwing here needs no restore.
  if (sched_setaffinity(0, sizeof limited, &limited) != 0) {
    throw std::runtime_error("cannot confine the benchmark to cores " + cpus_);
  }
  count_ = CPU_COUNT(&limited);
}

CoreLimit::~CoreLimit() {
  sched_setaffinity(0, sizeof saved_, &saved_);
}

}  // namespace orvinade::bench
