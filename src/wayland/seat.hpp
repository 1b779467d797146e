// The compositor's seat as the window hears it: the keyboard and the pointer, whose listeners
// take each event off the wire into a queue of translation inputs, in the order they came, with
// the keymaps in between; it follows the seat the compositor connection follows, a new one when the
// old one goes. Nothing here calls a handler: the toolkit empties the queue after the dispatch,
// outside libwayland. It owns the keyboard and pointer objects and the clock reading of the last
// timed event.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

#include "wayland/compositor.hpp"
#include "wayland/input_delivery.hpp"
#include "wayland/input_translation.hpp"

namespace orvinade::wayland {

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
  void Timed(std::uint32_t time);
  wl_surface* surface() const { return window_surface_(); }
  // Whether the pointer's focus is the window's own surface, not a decoration beside it.
  bool pointer_on_window() const { return pointer_on_window_; }
  void PointerOnWindow(bool on) { pointer_on_window_ = on; }

 private:
  Compositor& compositor_;
  wl_seat* seat_ = nullptr;
  std::function<wl_surface*()> window_surface_;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  std::deque<SeatEvent> queue_;
  bool pointer_on_window_ = false;
  std::uint32_t last_time_ = 0;
  std::chrono::steady_clock::time_point last_time_seen_ = std::chrono::steady_clock::now();
};

}  // namespace orvinade::wayland
