#include "wayland/fatal_report.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvinade::wayland {

std::string FatalLine(std::string_view what) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = "orvinade: ";
  for (const char c : what) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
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

}  // namespace orvinade::wayland
