#include "shell/x11/startup_marks.hpp"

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
};

// Marked from the main thread only; a fixed list keeps the marks from allocating.
std::array<Mark, 16> marks;
std::size_t mark_count = 0;

}  // namespace

void StartupMark(const char* phase) {
  if (mark_count == marks.size()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  marks[mark_count++] = {phase, now.tv_sec * 1'000'000'000LL + now.tv_nsec};
}

void WriteStartupMarks() {
  std::string text;
  for (std::size_t i = 0; i < mark_count; ++i) {
    char line[96];
    const int n =
        std::snprintf(line, sizeof line, "mark %s %lld\n", marks[i].phase, marks[i].nanoseconds);
    if (n > 0) text.append(line, static_cast<std::size_t>(n));
  }
  mark_count = 0;
  // A mark that cannot be written is only a gap in the benchmark's figures.
  if (!text.empty() && write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

}  // namespace orvinade::x11
