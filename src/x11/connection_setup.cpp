#include "x11/connection_setup.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "x11/connection.hpp"

namespace orvinade::x11 {
namespace {

// libxcb writes the reason of a refusal straight to stderr, with a newline, and tells the caller
// no more than that the connection failed. That text is caught here: it is both the sign of a
// refusal and its reason.
class StderrCapture {
 public:
  StderrCapture() {
    int fds[2];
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
  }
  ~StderrCapture() { Release(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and returns what was written to it meanwhile.
  std::string Release() {
    std::string text;
    if (saved_ < 0) return text;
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

 private:
  int saved_ = -1;
  int read_end_ = -1;
};

// What libxcb wrote for a refusal: the reason and its own newline; a server's reasons often end
// with a newline of their own.
std::string ReasonFrom(std::string written) {
  while (!written.empty() &&
         (written.back() == '\n' || written.back() == '\r' || written.back() == ' ')) {
    written.pop_back();
  }
  return written;
}

}  // namespace

SetUpResult SetUpConnection(int fd, xcb_auth_info_t* auth, desktop::StartupDeadline& deadline) {
  SetUpResult result;
  std::string written;
  xcb_connection_t* connection = nullptr;
  // xcb_connect_to_fd waits for the server's answer without a limit; the deadline shuts the
  // socket down when it passes, which ends that wait as if the server had closed it.
  deadline.Watch(fd);
  {
    StderrCapture capture;
    connection = xcb_connect_to_fd(fd, auth);
    written = capture.Release();
  }
  deadline.Watch(-1);
  const bool timed_out = deadline.passed();
  const int code = xcb_connection_has_error(connection);
  // An answer that came just as the deadline shut the socket down is too late to use.
  if (code == 0 && !timed_out) {
    result.outcome = SetUpResult::Outcome::kAccepted;
    result.connection = connection;
    return result;
  }
  xcb_disconnect(connection);
  if (!written.empty()) {
    result.outcome = SetUpResult::Outcome::kRefused;
    result.reason = ReasonFrom(std::move(written));
  } else if (timed_out) {
    result.outcome = SetUpResult::Outcome::kTimedOut;
  } else if (code == XCB_CONN_ERROR) {
    result.outcome = SetUpResult::Outcome::kClosed;
  } else {
    result.reason = ConnectionErrorText(code);
  }
  return result;
}

}  // namespace orvinade::x11
