// Time marks at the ends of the start-up's phases, for the benchmarks' copy of the program alone:
// linked into that copy, it watches the start-up from before main and, once the start-up is over,
// writes its marks to stderr in one write, a line each: "mark <phase> <nanoseconds of
// CLOCK_MONOTONIC> <user CPU microseconds> <system CPU microseconds>". It owns only the list of
// marks.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "desktop/startup_phases.hpp"

namespace orvinade::bench {
namespace {

struct Mark {
  const char* phase;
  long long nanoseconds;
  long long user_us;    // CPU time of the whole process so far, in user space
  long long system_us;  // and in the kernel
};

long long Microseconds(const timeval& t) {
  return t.tv_sec * 1'000'000LL + t.tv_usec;
}

class StartupMarks final : public desktop::StartupObserver {
 public:
  void PhaseEnded(const char* phase) override {
    if (count_ == marks_.size()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    marks_[count_++] = {phase, now.tv_sec * 1'000'000'000LL + now.tv_nsec,
                        Microseconds(usage.ru_utime), Microseconds(usage.ru_stime)};
  }

  void StartupEnded() override {
    std::string text;
    for (std::size_t i = 0; i < count_; ++i) {
      char line[128];
      const int n = std::snprintf(line, sizeof line, "mark %s %lld %lld %lld\n", marks_[i].phase,
                                  marks_[i].nanoseconds, marks_[i].user_us, marks_[i].system_us);
      if (n > 0) text.append(line, static_cast<std::size_t>(n));
    }
    count_ = 0;
    // A mark that cannot be written is only a gap in the benchmark's figures.
    if (!text.empty() && write(STDERR_FILENO, text.data(), text.size()) < 0) return;
  }

 private:
  // Marked from the main thread only; a fixed list keeps the marks from allocating.
  std::array<Mark, 16> marks_{};
  std::size_t count_ = 0;
};

StartupMarks marks;
// Before main, so that its first phase is seen too.
[[maybe_unused]] const bool watching = (desktop::ObserveStartup(&marks), true);

}  // namespace
}  // namespace orvinade::bench
