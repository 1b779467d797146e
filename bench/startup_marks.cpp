#include "x11/startup_marks.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace orvinade::x11 {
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

// Marked from the main thread only; a fixed list keeps the marks from allocating.
std::array<Mark, 16> marks;
std::size_t mark_count = 0;

}  // namespace

void StartupMark(const char* phase) {
  if (mark_count == marks.size()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  marks[mark_count++] = {phase, now.tv_sec * 1'000'000'000LL + now.tv_nsec,
                         Microseconds(usage.ru_utime), Microseconds(usage.ru_stime)};
}

void WriteStartupMarks() {
  std::string text;
  for (std::size_t i = 0; i < mark_count; ++i) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "mark %s %lld %lld %lld\n", marks[i].phase,
                                marks[i].nanoseconds, marks[i].user_us, marks[i].system_us);
    if (n > 0) text.append(line, static_cast<std::size_t>(n));
  }
  mark_count = 0;
  // A mark that cannot be written is only a gap in the benchmark's figures.
  if (!text.empty() && write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

}  // namespace orvinade::x11
