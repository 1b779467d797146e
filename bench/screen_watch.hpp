// Watches one X server for the first frame a program shows: a connection that sees every
// top-level window map and every drawing on the screen (DAMAGE on the root window), read by a
// thread that time-stamps each event the moment it arrives, and a second connection that reads a
// window's pixels to confirm which frame a drawing left on screen. It owns only its two
// connections and its thread; it never draws, maps or sends input.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_reader.hpp"
#include "frame_matcher.hpp"
#include "watch_connections.hpp"
#include "window_capture.hpp"

namespace orvinade::bench {

using Clock = std::chrono::steady_clock;

// A read of the pixels takes a moment, in which more drawings may arrive; the frame came with one
// of the drawings in [earliest, at].
struct FrameShown {
  Clock::time_point at;        // the last drawing before the pixels that showed the frame
  Clock::time_point earliest;  // the first drawing not yet seen to leave no frame
  int frame = -1;
  xcb_window_t window = 0;
};

class ScreenWatch {
 public:
  // Connects to `display_name`; throws std::runtime_error without DAMAGE or X-Resource.
  explicit ScreenWatch(const std::string& display_name);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // Drops the drawings seen so far, keeping track of the windows: a new launch starts clean.
  void Forget();

  // Waits for a drawing after which a mapped top-level window shows one of the 24 frames;
  // nullopt once `deadline` passes or `keep_waiting` says to stop.
  std::optional<FrameShown> WaitForFrame(const e2e::FrameMatcher& matcher,
                                         Clock::time_point deadline,
                                         const std::function<bool()>& keep_waiting);

  // Pixmap bytes the server holds for the client that made `window` (X-Resource); nullopt when
  // that client is gone.
  std::optional<std::uint64_t> PixmapBytes(xcb_window_t window);

  // Whether windows are read through shared memory rather than the socket.
  bool reads_shared() const { return pixels_->shared(); }

 private:
  enum class Kind { kChange, kGone };
  struct Event {
    Clock::time_point at;
    Kind kind = Kind::kChange;
    xcb_window_t window = 0;  // the top-level mapped or gone; 0 for a drawing
  };

  // On the reader's thread: queues what `event` tells of the windows.
  void Keep(const xcb_generic_event_t& event, Clock::time_point at);
  struct Span {
    Clock::time_point first;
    Clock::time_point last;
  };
  // Takes the queued events that arrived by `until`, updating the mapped windows; returns the
  // arrivals of the first and the last drawing or map among them, if any.
  std::optional<Span> Take(Clock::time_point until);

  using Connection = WatchConnections::Connection;

  Connection events_;   // read by the thread alone once it runs
  Connection capture_;  // the caller's: captures and X-Resource queries
  std::optional<WindowReader> pixels_;
  std::uint8_t damage_event_ = 0;
  std::vector<xcb_window_t> mapped_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Event> queue_;
  bool lost_ = false;
  std::optional<EventReader> reader_;  // last: it stops before the rest goes
};

}  // namespace orvinade::bench
