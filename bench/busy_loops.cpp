// The children only make system calls that are safe after fork in a process with threads, then
// spin; they never return into the benchmark's code.
#include "busy_loops.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orvinade::bench {
namespace {

[[noreturn]] void Spin(int core, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<std::size_t>(core), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
  // volatile: the loop must do work the compiler cannot drop, not just wait.
  volatile unsigned long turns = 0;
  for (;;) turns = turns + 1;
}

// User and system time of `pid` in clock ticks, from /proc/<pid>/stat; -1 once it is gone.
long long ProcessorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces; the fields after it are fixed.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return fields ? utime + stime : -1;
}

}  // namespace

BusyLoops::BusyLoops(const std::vector<int>& cores) : started_(std::chrono::steady_clock::now()) {
  const pid_t parent = getpid();
  for (const int core : cores) {
    const pid_t pid = fork();
    if (pid < 0) {
      Stop();
      throw std::runtime_error("cannot start a busy loop");
    }
    if (pid == 0) Spin(core, parent);
    loops_.push_back(Loop{pid, false});
  }
  if (!AllRunning()) {
    Stop();
    throw std::runtime_error("a busy loop ended at once (core not allowed?)");
  }
}

BusyLoops::~BusyLoops() {
  Stop();
}

void BusyLoops::Stop() {
  // A child already reaped is not signalled: its number may belong to another process by now.
  for (const Loop& loop : loops_) {
    if (!loop.reaped) kill(loop.pid, SIGKILL);
  }
  for (const Loop& loop : loops_) {
    if (!loop.reaped) waitpid(loop.pid, nullptr, 0);
  }
  loops_.clear();
}

bool BusyLoops::AllRunning() {
  bool all = true;
  for (Loop& loop : loops_) {
    if (!loop.reaped && waitpid(loop.pid, nullptr, WNOHANG) == loop.pid) loop.reaped = true;
    all = all && !loop.reaped;
  }
  return all;
}

double BusyLoops::Share() {
  if (!AllRunning()) throw std::runtime_error("a busy loop ended while the benchmark ran");
  const double passed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  long long ticks = 0;
  for (const Loop& loop : loops_) {
    const long long t = ProcessorTicks(loop.pid);
    if (t < 0) throw std::runtime_error("a busy loop is gone");
    ticks += t;
  }
  const double seconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return loops_.empty() || passed <= 0 ? 0 : seconds / passed / static_cast<double>(loops_.size());
}

}  // namespace orvinade::bench
