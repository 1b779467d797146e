#include "x11/connection_setup.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "desktop/stderr_capture.hpp"
#include "x11/connection.hpp"

namespace orvinade::x11 {
namespace {

// xcb_connect_to_fd waits for the server's answer without a limit. The watchdog shuts the socket
// down at the deadline, which ends that wait as if the server had closed it. It holds a duplicate
// of the descriptor, so that it never touches a number libxcb has closed and the system has given
// to something else.
class SetUpWatchdog {
 public:
  SetUpWatchdog(int fd, std::chrono::steady_clock::time_point deadline)
      : watched_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), thread_([this, deadline] { Watch(deadline); }) {}
  ~SetUpWatchdog() {
    Stop();
    if (watched_ >= 0) close(watched_);
  }
  SetUpWatchdog(const SetUpWatchdog&) = delete;
  SetUpWatchdog& operator=(const SetUpWatchdog&) = delete;

  bool watching() const { return watched_ >= 0; }

  // Ends the watch; true when the deadline came first and the socket was shut down.
  bool Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  void Watch(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, deadline, [this] { return stopped_; })) return;
    fired_ = true;
    if (watched_ >= 0) shutdown(watched_, SHUT_RDWR);
  }

  const int watched_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;  // last: it starts once everything it uses is there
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

SetUpResult SetUpConnection(int fd, xcb_auth_info_t* auth,
                            std::chrono::steady_clock::time_point deadline) {
  SetUpResult result;
  SetUpWatchdog watchdog(fd, deadline);
  if (!watchdog.watching()) {
    result.reason = std::string("cannot watch the set-up: ") + std::strerror(errno);
    close(fd);
    return result;
  }
  std::string written;
  xcb_connection_t* connection = nullptr;
  {
    // libxcb writes the reason of a refusal straight to stderr, with a newline, and tells the
    // caller no more than that the connection failed: that text is both the sign of a refusal
    // and its reason.
    desktop::StderrCapture capture;
    connection = xcb_connect_to_fd(fd, auth);
    written = capture.Release();
  }
  const bool timed_out = watchdog.Stop();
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
