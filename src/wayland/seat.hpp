// The compositor's seat: the listeners of its keyboard and pointer queue each event as read, in
// order, with the keymaps between, for the toolkit to hand on outside libwayland. It follows a new
// seat when the old one goes.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <variant>

#include "desktop/input_event.hpp"
#include "wayland/compositor.hpp"
#include "wayland/seat_reader.hpp"

namespace orvinade::wayland {

// A new keymap as the compositor sent it; whoever holds the event owns the descriptor.
struct KeymapText {
  int fd = -1;
  std::uint32_t size = 0;
};
using SeatEvent = std::variant<desktop::InputEvent, KeymapText>;

class Seat {
 public:
  // Listens to the compositor's seat for the events of the window's own surface, whichever
  // `window_surface` says it is at the time (the window may move to another).
  Seat(Compositor& compositor, std::function<wl_surface*()> window_surface);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  std::deque<SeatEvent>& queue() { return queue_; }

  // The present time on the events' clock, reckoned from the last timed event and the steady
  // clock since it came.
  std::uint32_t Now() const;

  // For the listeners. A seat other than the one followed so far drops what that one had first;
  // a null seat is one that has gone.
  void OnCapabilities(wl_seat* seat, std::uint32_t capabilities);
  void Push(const SeatEvent& event) { queue_.push_back(event); }
  template <typename Read>
  void PushRead(const Read& read) {
    if (read) queue_.push_back(*read);
  }
  void Timed(std::uint32_t time);
  wl_surface* surface() const { return window_surface_(); }
  SeatReader& reader() { return reader_; }

 private:
  Compositor& compositor_;
  wl_seat* seat_ = nullptr;
  std::function<wl_surface*()> window_surface_;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  std::deque<SeatEvent> queue_;
  SeatReader reader_;
  std::uint32_t last_time_ = 0;
  std::chrono::steady_clock::time_point last_time_seen_ = std::chrono::steady_clock::now();
};

}  // namespace orvinade::wayland
