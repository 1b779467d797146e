#include "x11/connection_setup.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "desktop/stderr_capture.hpp"
#include "x11/connection.hpp"

namespace orvinade::x11 {
namespace {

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
  XcbConnection connection;
  // xcb_connect_to_fd waits for the server's answer without a limit; the deadline shuts the
  // socket down when it passes, which ends that wait as if the server had closed it.
  deadline.Watch(fd);
  {
    // libxcb writes the reason of a refusal straight to stderr, with a newline, and tells the
    // caller no more than that the connection failed: that text is both the sign of a refusal
    // and its reason.
    desktop::StderrCapture capture;
    connection.reset(xcb_connect_to_fd(fd, auth));
    written = capture.Release();
  }
  deadline.Watch(-1);
  const bool timed_out = deadline.passed();
  const int code = xcb_connection_has_error(connection.get());
  // An answer that came just as the deadline shut the socket down is too late to use.
  if (code == 0 && !timed_out) {
    result.outcome = SetUpResult::Outcome::kAccepted;
    result.connection = std::move(connection);
    return result;
  }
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
