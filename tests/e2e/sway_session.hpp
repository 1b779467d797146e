// One run of the viewer on a private headless sway (wlroots, pixman renderer, no XWayland): sway
// started by the test as an unprivileged user with a runtime folder of its own, keys typed with
// wtype, the pointer moved with swaymsg and clicked through a virtual pointer device of the
// test's own, the window managed with swaymsg and read back with grim. sway refuses to run as
// root, so under root it runs as nobody; the test's own clients, the viewer among them, reach its
// socket as root does. A viewer launched with its requests logged has each sample carry how many
// pictures it had asked sway to show by then, as X11's samples do. Everything it started is gone
// when it is destroyed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"
#include "child_process.hpp"
#include "frame_matcher.hpp"
#include "request_log.hpp"
#include "viewer_session.hpp"

namespace orvinade::e2e {

// Where sway puts the window's client area on its 1024 × 768 output.
inline constexpr int kSwayWindowX = 100;
inline constexpr int kSwayWindowY = 100;

class SwaySession {
 public:
  // Why these scenarios cannot run here (a program missing), or nothing.
  static std::optional<std::string> Unavailable();

  // Starts sway with `extra_config` after its own configuration, and a keyboard for the seat;
  // throws when it does not come up.
  explicit SwaySession(const std::string& extra_config = {});
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // What a client of this sway needs: its runtime folder, socket and IPC socket, and no X.
  EnvChanges ClientEnv() const;
  const std::string& socket_name() const { return socket_; }

  // Starts the viewer with `env` changed on top of ClientEnv() and returns once a frame of it is
  // on screen. A `prefix` runs it under another program (a tracer), which then is viewer().
  void Launch(const EnvChanges& env = {}, const std::vector<std::string>& prefix = {});
  // The same with libwayland logging the viewer's requests and events on its stderr, which then
  // holds that log besides anything the viewer writes itself; the samples from here on carry
  // the count of pictures it asked sway to show.
  void LaunchLogged(const EnvChanges& env = {});
  ChildProcess& viewer() { return *viewer_; }
  // What the viewer has logged so far; throws std::logic_error unless launched with LaunchLogged.
  const RequestLog& Logged();
  ChildProcess& compositor() { return *sway_; }
  const Sample& first_frame() const { return first_frame_; }

  void Wtype(const std::vector<std::string>& args);
  // The seat's cursor to window pixel (x, y), and button 1 pressed and released there.
  void PointerTo(int x, int y);
  void Click();
  // Two clicks whose presses lie `gap` apart by their event times, however late either comes.
  void DoubleClick(std::chrono::milliseconds gap);
  std::string Swaymsg(const std::vector<std::string>& args);

  double Now() const;
  // Seconds the viewer and sway have waited for a processor so far.
  double Starved() const;
  // The client area as grim reads it off the output.
  std::optional<Capture> Grab() const;
  // The whole output as grim reads it.
  std::optional<Capture> GrabOutput() const;
  Sample Current();
  // Samples until `done` holds for the samples so far, or `timeout` seconds have passed besides
  // the time the viewer and sway waited for a processor; with the requests logged, the samples'
  // counts are read again at the end, when more of the log is there to bound them.
  Watched WatchUntil(const std::function<bool(const std::vector<Sample>&)>& done,
                     double timeout = kPatience);
  // Samples until a frame other than `frame` is on screen.
  Watched WatchUntilNot(int frame, double timeout = kPatience);
  // Samples until one frame has stayed on screen for `steady` seconds; nullopt after `timeout`.
  // With the requests logged, the viewer must also have asked for the same picture again and
  // again in that time.
  std::optional<int> SettledFrame(double steady, double timeout = kPatience);

  std::string Diagnostics();

 private:
  void Start(const EnvChanges& env, const std::vector<std::string>& prefix, bool logged);
  // Button 1 to `state` (1: pressed) with event time `time` in milliseconds of CLOCK_MONOTONIC,
  // which sway stamps its own events with; returns once sway has taken it in.
  void Button(std::uint32_t time, int state);
  // Takes in what the viewer has logged since the last call.
  void ReadLog();
  // The shows the sample may have seen, from the log as read so far.
  void Count(Sample& sample) const;
  bool Standing(const std::vector<Sample>& samples, double steady) const;

  std::chrono::steady_clock::time_point epoch_;
  std::uint32_t log_origin_us_ = 0;  // CLOCK_REALTIME at epoch_, as libwayland stamps its log
  std::string runtime_dir_;
  std::string socket_;
  std::string ipc_socket_;
  std::optional<ChildProcess> sway_;
  std::optional<ChildProcess> keyboard_;
  std::optional<ChildProcess> pointer_;
  int pointer_commands_ = -1;  // the pointer device's end is in pointer_
  std::optional<ChildProcess> viewer_;
  std::optional<FrameMatcher> matcher_;
  std::optional<RequestLog> log_;
  std::size_t log_read_ = 0;
  Sample first_frame_;
  // The last processor waits read while each process was there.
  mutable double viewer_wait_ = 0.0;
  mutable double sway_wait_ = 0.0;
};

// Changes per second over the time the samples span: with no count of what the viewer showed,
// at most how often it changed the picture.
double ChangeRate(const std::vector<Sample>& samples);

}  // namespace orvinade::e2e
