#include "shell/x11/fatal_report.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvinade::x11 {

std::string FatalLine(std::string_view what) {
  std::string line = "orvinade: ";
  for (const char c : what) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line + "\n";
}

void ReportFatal(std::string_view what) {
  std::fflush(stdout);
  // One write of the whole line, past stdio's buffers, so that it is never interleaved or lost.
  const std::string line = FatalLine(what);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  std::_Exit(1);
}

}  // namespace orvinade::x11
