// The time limit on the start-up's waits for the display server, which libxcb, libwayland,
// libdecor and xkbcommon do not limit themselves: when it passes, a timer signal to the waiting
// thread shuts down the watched socket, which ends any such wait as a closed connection would.
#pragma once

#include <time.h>

#include <chrono>

namespace orvinade::desktop {

// How long each phase of the start-up may wait for the server in all.
inline constexpr std::chrono::seconds kStartupTimeLimit{10};

class StartupDeadline {
 public:
  // Arms the limit, `limit` from now, for the calling thread. One deadline at a time per process.
  // Where the system gives no timer (a limit on pending signals of 0, say), the waits go without
  // a limit, as the libraries' own do.
  explicit StartupDeadline(std::chrono::nanoseconds limit = kStartupTimeLimit);
  ~StartupDeadline();  // disarms it
  StartupDeadline(const StartupDeadline&) = delete;
  StartupDeadline& operator=(const StartupDeadline&) = delete;

  // The socket to shut down when the limit passes, at once if it has passed; -1 for none. Give
  // -1 before the socket is closed, so that a reused number is never touched.
  void Watch(int fd);

  // Whether the limit has passed; false when it could not be armed.
  bool passed() const;
  std::chrono::steady_clock::time_point end() const { return end_; }

 private:
  std::chrono::steady_clock::time_point end_;
  bool handling_ = false;  // the signal's action is this deadline's
  bool timing_ = false;    // `timer_` is armed
  timer_t timer_{};
};

}  // namespace orvinade::desktop
