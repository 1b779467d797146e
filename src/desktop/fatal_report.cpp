#include "desktop/fatal_report.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/outside_text.hpp"
#include "desktop/stderr_capture.hpp"

namespace orvinade::desktop {

std::string FatalLine(std::string_view what) {
  std::string folded(what);
  for (char& c : folded) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Whatever else is left of control characters is written out, so that the line stays one line
  // and can never drive the terminal, whichever text it came from.
  return "orvinade: " + EscapeControls(folded) + "\n";
}

void ReportFatal(std::string_view what) {
  std::fflush(stdout);
  PutBackStderr();  // a library's text may be being caught meanwhile; the report is not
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

}  // namespace orvinade::desktop
