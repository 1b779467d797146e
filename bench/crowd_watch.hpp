// Watches one X server while many programs start at once, for the first frame each of their
// windows shows. Every top-level window is redirected off screen (Composite), so that a window
// under the others still holds its own pixels to read; each gets a DAMAGE object of its own as
// it is created, read by a thread that time-stamps each event the moment it arrives. A second
// connection reads the windows' pixels and asks X-Resource which process made a window. It owns
// its connections and its thread; it never draws, maps or sends input.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_reader.hpp"
#include "frame_matcher.hpp"
#include "screen_watch.hpp"
#include "watch_connections.hpp"
#include "window_capture.hpp"

namespace orvinade::bench {

class CrowdWatch {
 public:
  // Throws std::runtime_error without Composite, DAMAGE or X-Resource.
  explicit CrowdWatch(const std::string& display_name);
  ~CrowdWatch();
  CrowdWatch(const CrowdWatch&) = delete;
  CrowdWatch& operator=(const CrowdWatch&) = delete;

  // Drops what was seen so far: every window counts as showing no frame yet.
  void Forget();

  // Waits until `count` mapped top-level windows have each shown one of the 24 frames, and
  // returns the first showing of each, in the order they came. Returns fewer once `deadline`
  // passes or `keep_waiting` says to stop.
  std::vector<FrameShown> WaitForFrames(std::size_t count, const e2e::FrameMatcher& matcher,
                                        Clock::time_point deadline,
                                        const std::function<bool()>& keep_waiting);

  // The process of the client that made `window` (X-Resource); nullopt when it is gone or the
  // server cannot tell.
  std::optional<pid_t> ClientPid(xcb_window_t window);

  bool reads_shared() const { return pixels_->shared(); }

 private:
  enum class Kind { kChange, kUnmapped, kDestroyed };
  struct Event {
    Clock::time_point at;
    Kind kind = Kind::kChange;
    xcb_window_t window = 0;
    bool map = false;  // a map rather than a drawing
  };
  struct Span {
    Clock::time_point first;
    Clock::time_point last;
  };
  struct Tracked {
    bool mapped = false;
    bool shown = false;
    std::optional<Span> changed;  // drawings or the map not yet cleared by a read
  };

  // On the reader's thread: queues what `event` tells of the windows.
  void Keep(const xcb_generic_event_t& event, Clock::time_point at);
  // Takes the queued events that arrived by `until` into the windows' state.
  void Take(Clock::time_point until);

  using Connection = WatchConnections::Connection;
  struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };

  // Holds the redirection: it lasts as long as this connection.
  std::unique_ptr<Display, CloseDisplay> redirecting_;
  Connection events_;   // read by the thread alone once it runs
  Connection capture_;  // the caller's: captures and X-Resource queries
  std::optional<WindowReader> pixels_;
  xcb_window_t root_ = 0;
  std::uint8_t damage_event_ = 0;
  std::map<xcb_window_t, Tracked> windows_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Event> queue_;
  bool lost_ = false;
  std::optional<EventReader> reader_;  // last: it stops before the rest goes
};

}  // namespace orvinade::bench
