// A private Xvfb for one test: started on a display number nobody else uses, at the depth the test
// asks for and, if asked, with openbox managing it; with a connection of the test's own, and
// stopped when the test ends however it ends. It owns no window of the viewer's.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>

#include "child_process.hpp"

namespace orvinade::e2e {

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

struct XServerOptions {
  int depth = 24;               // of the one screen: 24, or 30 for ten bits a channel
  bool window_manager = false;  // openbox, up and managing before the constructor returns
};

class XServer {
 public:
  // Throws std::runtime_error when the server or its window manager does not come up.
  explicit XServer(const XServerOptions& options = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display_name() const { return display_name_; }
  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  bool managed() const { return window_manager_.has_value(); }
  pid_t pid() const { return xvfb_->pid(); }

  // Environment for a client of this server.
  EnvChanges ClientEnv() const;

 private:
  void StartWindowManager();
  // Returns once openbox has managed and shown a window of this connection's own.
  void AwaitManagement(std::chrono::steady_clock::time_point deadline);

  std::optional<ChildProcess> xvfb_;
  std::optional<ChildProcess> window_manager_;
  std::string display_name_;
  Display* display_ = nullptr;
};

// Collects the X protocol errors of the requests made while it lives, instead of the default
// handler ending the test process: the viewer's window may vanish under any request.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Flushes the requests so far; true when none of them failed.
  bool Ok();

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace orvinade::e2e
