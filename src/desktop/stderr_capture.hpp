// What a library writes straight to stderr while it is called, captured through a pipe for as
// long as the capture lives, so that it can become part of the one failure line or be dropped.
// Only one thread may write to stderr meanwhile.
#pragma once

#include <string>
#include <string_view>

namespace orvinade::desktop {

class StderrCapture {
 public:
  // Points stderr at the pipe; where no pipe can be made, stderr stays as it was.
  StderrCapture();
  ~StderrCapture() { Release(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and returns what was written to it meanwhile (at most what one pipe holds).
  std::string Release();

 private:
  int saved_ = -1;
  int read_end_ = -1;
  bool outermost_ = false;
};

// Points stderr at what it was before the outermost capture that still lives, for a report that
// ends the process from inside a capture.
void PutBackStderr();

// The last line of `text` that holds more than blanks, without its line end.
std::string LastLine(std::string_view text);

}  // namespace orvinade::desktop
