/*
 * Swaps stderr for the write end of a pipe and later drains the pipe into a string. The
 * constructor keeps a duplicate of the old stderr; Release puts that back first and only then
 * reads. With nested captures, the outermost one's duplicate is held in a shared variable, so
 * PutBackStderr can reach the real stderr from inside any of them.
 */
#include "desktop/stderr_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace orvinade::desktop {
namespace {

// The real stderr while some capture lives.
int& RealStderr() {
  static int fd = -1;
  return fd;
}

}  // namespace

StderrCapture::StderrCapture() {
  int fds[2];
  // Non-blocking, because nobody reads until Release: a write to a full pipe fails instead of
  // hanging the thread, and Release's read stops once the pipe is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    close(fds[0]);
    close(fds[1]);
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    return;
  }
  close(fds[1]);
  read_end_ = fds[0];
  if (RealStderr() < 0) {
    RealStderr() = saved_;
    outermost_ = true;
  }
}

std::string StderrCapture::Release() {
  std::string text;
  // Also the way out of a second call, such as the destructor's after an explicit Release.
  if (saved_ < 0) return text;
  if (outermost_) RealStderr() = -1;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(read_end_, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(read_end_);
  read_end_ = -1;
  return text;
}

void PutBackStderr() {
  if (RealStderr() >= 0) dup2(RealStderr(), STDERR_FILENO);
}

std::string LastLine(std::string_view text) {
  const auto blank = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const std::size_t start = text.find_last_of("\r\n");
  if (start != std::string_view::npos) text.remove_prefix(start + 1);
  return std::string(text);
}

}  // namespace orvinade::desktop
