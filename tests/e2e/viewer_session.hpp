// One run of the viewer as an operator meets it, on a private X server: the built program started
// with DISPLAY set, its window found and given the keyboard focus, input sent with xdotool, and
// the frame on screen read back over time, each wait ending on what the screen or the process
// shows. It judges nothing itself; everything it started is gone when it is destroyed.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "frame_matcher.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

namespace orvinade::e2e {

inline constexpr const char* kCaption = "Orvinade      +-/* SpaceBar Mouse      ESC to Quit";
inline constexpr int kWindowWidth = 512;
inline constexpr int kWindowHeight = 384;

// How long any wait of a scenario may take before it counts as failed: far beyond what the
// awaited event needs on a loaded two-core machine, so that only a fault runs into it.
inline constexpr double kPatience = 20.0;

// How soon a quit ends the viewer: within the pause under way and the pump after it, with room
// for a loaded machine.
inline constexpr double kQuitTime = 3.0;

// The built viewer, as the build passes it in.
const char* ViewerProgram();

// Whether the viewer was built with AddressSanitizer, as the build passes it in.
bool ViewerSanitized();

// The frame on screen at one moment; t in seconds since the session began.
struct Sample {
  double t = 0.0;
  int frame = -1;  // -1: no frame
  double distance = 0.0;
};

// One change of the frame on screen between two consecutive samples.
struct Change {
  double t = 0.0;  // time of the first sample that showed the new frame
  int from = 0;
  int to = 0;
  int step = 0;  // the short way round, −11…12
};

std::vector<Change> Changes(const std::vector<Sample>& samples);
// The changes seen after time `t`.
std::vector<Change> ChangesAfter(const std::vector<Sample>& samples, double t);
// Whether the last `steady` seconds of the samples show one frame and nothing else.
bool Settled(const std::vector<Sample>& samples, double steady);
// Changes per second over the time the samples span.
double ChangeRate(const std::vector<Sample>& samples);
// Samples per second: how finely the samples could see changes at all.
double SampleRate(const std::vector<Sample>& samples);
// Samples on which no frame was recognised.
int Unrecognised(const std::vector<Sample>& samples);
// The runs of equal frames, "frame@time", for failure messages.
std::string Describe(const std::vector<Sample>& samples);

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
  std::optional<Capture> Grab() const { return e2e::Grab(display(), window_); }
  Sample Current() const;
  // One sample every 10 ms or so until `done` holds for the samples so far, or `timeout` seconds
  // have passed.
  Watched WatchUntil(const std::function<bool(const std::vector<Sample>&)>& done,
                     double timeout = kPatience) const;
  // Until `count` changes of frame have been seen.
  Watched WatchForChanges(std::size_t count, double timeout = kPatience) const;
  // Until one frame has stayed on screen for `steady` seconds.
  Watched WatchUntilSettled(double steady, double timeout = kPatience) const;
  // Samples until the frame is no longer `frame` or `timeout` has passed; all samples taken.
  std::vector<Sample> WatchUntilNot(int frame, double timeout = kPatience) const;
  // Samples until one frame has stayed on screen for `steady` seconds; nullopt after `timeout`.
  std::optional<int> SettledFrame(double steady, double timeout = kPatience) const;
  // Samples until the viewer has ended; `met` is false when it still runs after `timeout`.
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
  std::chrono::steady_clock::time_point epoch_;
  XServer server_;
  std::optional<ChildProcess> viewer_;
  Window window_ = 0;
  Sample first_frame_;
};

}  // namespace orvinade::e2e
