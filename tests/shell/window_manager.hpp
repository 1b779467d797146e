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

}  // namespace orvinade::testing
