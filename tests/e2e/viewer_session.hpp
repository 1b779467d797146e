// One run of the viewer as an operator meets it, on a private X server: the built program started
// with DISPLAY set, its window found and given the keyboard focus, input sent with xdotool, and
// the frame on screen read back over time together with the count of frames the server was asked
// to show, each wait ending on what the screen or the process shows. It judges nothing itself;
// everything it started is gone when it is destroyed.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "frame_matcher.hpp"
#include "tick_verdicts.hpp"
#include "window_watch.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

namespace orvinade::e2e {

inline constexpr const char* kCaption = "Orvinade      +-/* SpaceBar Mouse      ESC to Quit";
inline constexpr int kWindowWidth = 512;
inline constexpr int kWindowHeight = 384;

// How long any wait of a scenario may take before it counts as failed: far beyond what the
// awaited event needs on a loaded two-core machine, so that only a fault runs into it. Time in
// which the viewer or its X server waited for a processor is added on top.
inline constexpr double kPatience = 20.0;

// How soon a quit ends the viewer: within the pause under way and the pump after it, with room
// for a loaded machine, and besides the time the viewer or its server waited for a processor.
inline constexpr double kQuitTime = 3.0;

// The built viewer, as the build passes it in.
const char* ViewerProgram();

// Whether the viewer was built with AddressSanitizer, as the build passes it in.
bool ViewerSanitized();

// What a watch saw, and whether what it waited for came before its deadline.
struct Watched {
  std::vector<Sample> samples;
  bool met = false;
};

class ViewerSession {
 public:
  explicit ViewerSession(const XServerOptions& server = {});  // starts the X server only
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;

  // Starts the viewer and returns once its window is mapped and focused and its loop has begun.
  // A `prefix` runs it under another program (a tracer), which then is viewer(); the viewer's own
  // process is found from its window.
  void Launch(const std::vector<std::string>& prefix = {});

  Display* display() const { return server_.display(); }
  const XServer& server() const { return server_; }
  Window window() const { return window_; }
  ChildProcess& viewer() { return *viewer_; }
  const FrameMatcher& matcher() const;
  // The first sample of Launch() that showed a frame.
  const Sample& first_frame() const { return first_frame_; }

  // xdotool, on this session's display; throws when it fails.
  void Xdotool(const std::vector<std::string>& args);
  void Key(const std::string& keysym);
  void Type(const std::string& text);
  void MoveTo(int x, int y);  // window coordinates
  void Click();               // button 1 where the pointer is
  // Two presses of button 1 `gap` apart, as one double-click.
  void DoubleClick(std::chrono::milliseconds gap = std::chrono::milliseconds(80));

  double Now() const;
  // Seconds the viewer and its X server have waited for a processor so far: time in which the
  // machine, not the viewer, held things up.
  double Starved() const;
  // The window's pixels now; nullopt when it is gone.
  std::optional<Capture> Grab() const;
  Sample Current() const;

  // One sample every 10 ms or so until `done` holds for the samples so far, or `timeout` seconds
  // have passed. How often a sample comes decides only how soon `done` can see what it waits
  // for, never what the samples tell about the ticks.
  Watched WatchUntil(const std::function<bool(const std::vector<Sample>&)>& done,
                     double timeout = kPatience) const;
  // Until `count` changes of frame have been seen.
  Watched WatchForChanges(std::size_t count, double timeout = kPatience) const;
  // Until the server has shown `count` frames since the first sample.
  Watched WatchForTicks(long count, double timeout = kPatience) const;
  // Until one frame has stayed on screen for `steady` seconds.
  Watched WatchUntilSettled(double steady, double timeout = kPatience) const;
  // Samples until the frame is no longer `frame` or `timeout` has passed; all samples taken.
  std::vector<Sample> WatchUntilNot(int frame, double timeout = kPatience) const;
  // Samples until one frame has stayed on screen for `steady` seconds; nullopt after `timeout`.
  std::optional<int> SettledFrame(double steady, double timeout = kPatience) const;
  // Samples until the viewer has ended and its window is gone, so that the last sample counts
  // every frame it showed; `met` is false when it still runs after `timeout`.
  Watched WatchUntilExit(double timeout = kPatience);

  // The viewer's end within `timeout`, if it ends.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);
  // Sends `signal` to the viewer's process.
  void Signal(int signal);
  // What the viewer wrote to stderr so far; empty before it starts.
  std::string ViewerStderr() const { return viewer_ ? viewer_->Stderr() : std::string(); }
  // The viewer's state and stderr, for failure messages.
  std::string Diagnostics();

 private:
  // Whether a wait begun at `start`, with `starved_at_start` seconds of waits for a processor so
  // far, has had `timeout` seconds besides the waits since.
  bool Expired(double start, double starved_at_start, double timeout) const;

  std::chrono::steady_clock::time_point epoch_;
  XServer server_;
  std::optional<ChildProcess> viewer_;
  Window window_ = 0;
  std::unique_ptr<WindowWatch> watch_;
  pid_t viewer_pid_ = 0;  // the viewer's own process, under whatever ran it
  // The last processor waits read while each process was there.
  mutable double viewer_wait_ = 0.0;
  mutable double server_wait_ = 0.0;
  Sample first_frame_;
};

}  // namespace orvinade::e2e
