// openbox on a private X server for one test: started, and waited for until it manages the
// screen, so that every window mapped afterwards goes through it; stopped when the object goes.
// Test code only; it knows nothing of the viewer.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "x_readback.hpp"

namespace orvinade::testing {

class WindowManager {
 public:
  // Throws std::runtime_error when openbox does not take over the screen within 20 s.
  explicit WindowManager(const std::string& display_name);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
  // Kept open, so that no later client is given the ids of the probe windows: openbox, still
  // busy with a window that went, takes a new one of the same id for it.
  std::optional<XReadback> connection_;
};

// A window manager of the tests' own that takes every window's first request to be shown and
// drops it, and grants the second: what openbox does to a window it takes in while it starts.
class ForgetfulWindowManager {
 public:
  // Throws std::runtime_error when it does not hold the root's redirect within 10 s.
  explicit ForgetfulWindowManager(const std::string& display_name);
  ~ForgetfulWindowManager();
  ForgetfulWindowManager(const ForgetfulWindowManager&) = delete;
  ForgetfulWindowManager& operator=(const ForgetfulWindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace orvinade::testing
