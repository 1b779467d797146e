// One run of the viewer on a private weston, the compositor that draws no window frames, so that
// libdecor frames the window: weston's X11 back end shows its output in a window of a private
// Xvfb, where the test reads the screen back and moves and clicks the pointer with xdotool, as
// an operator would. The viewer itself is a Wayland client without DISPLAY. Everything it started
// is gone when it is destroyed.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"
#include "child_process.hpp"
#include "x_server.hpp"

namespace orvinade::e2e {

// Where the viewer's client area lies in a capture of weston's output.
struct Placement {
  int x = 0;
  int y = 0;
};

// Rows above the client area that must be on the output: the title bar and its shadow.
inline constexpr int kRoomAbove = 48;

class WestonSession {
 public:
  // Why these scenarios cannot run here (a program or libdecor's plugin missing), or nothing.
  static std::optional<std::string> Unavailable();

  WestonSession();  // starts Xvfb and weston on it; throws when weston does not come up
  ~WestonSession();
  WestonSession(const WestonSession&) = delete;
  WestonSession& operator=(const WestonSession&) = delete;

  // What a Wayland client of this weston needs, and no X.
  EnvChanges ClientEnv() const;

  // Starts the viewer with `env` changed on top of ClientEnv() and returns once its client area
  // shows on weston's output with `room_above` rows above it. A `prefix` runs it under another
  // program (a tracer), which then is viewer().
  void Launch(const std::vector<std::string>& prefix = {}, const EnvChanges& env = {},
              int room_above = kRoomAbove);
  ChildProcess& viewer() { return *viewer_; }
  const Placement& placement() const { return placement_; }

  // weston's output as the X server shows it.
  std::optional<Capture> Grab() const;
  // Moves the pointer to (x, y) of weston's output and clicks button 1 there, `clicks` times.
  void ClickAt(int x, int y, int clicks = 1);

  std::string Diagnostics();

 private:
  void MoveDown(int by);

  XServer x_;
  Window output_ = 0;  // weston's window on the X server
  std::string runtime_dir_;
  std::optional<ChildProcess> weston_;
  std::optional<ChildProcess> viewer_;
  Placement placement_;
};

// The client area's top-left pixel in `capture`, found by the two rings of its sunken edge along
// the top and the left side; nothing when it is not there whole.
std::optional<Placement> FindClientArea(const Capture& capture);

}  // namespace orvinade::e2e
