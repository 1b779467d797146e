// The seat's keyboard and pointer events read as the one input event the translation takes. Only
// the window's own surface is the picture area: decorations drawn beside it are surfaces of this
// client too, whose pointer events are libdecor's alone. Wayland gives a button no position, so
// the reader keeps the pointer's.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <optional>

#include "desktop/input_event.hpp"

namespace orvinade::wayland {

class SeatReader {
 public:
  // `window` is the window's surface at the time; a surface already destroyed comes as null.
  std::optional<desktop::InputEvent> PointerEnter(wl_surface* surface, wl_surface* window,
                                                  wl_fixed_t x, wl_fixed_t y);
  std::optional<desktop::InputEvent> PointerLeave(wl_surface* surface, wl_surface* window);
  std::optional<desktop::InputEvent> Motion(wl_fixed_t x, wl_fixed_t y);
  std::optional<desktop::InputEvent> Button(std::uint32_t time, std::uint32_t button,
                                            std::uint32_t state);
  // The pointer device went away with whatever it held.
  desktop::InputEvent PointerGone();

  static desktop::InputEvent Key(std::uint32_t time, std::uint32_t key, std::uint32_t state);
  static desktop::InputEvent Modifiers(std::uint32_t depressed, std::uint32_t latched,
                                       std::uint32_t locked, std::uint32_t group);
  static desktop::InputEvent RepeatInfo(std::int32_t rate, std::int32_t delay);
  static desktop::InputEvent KeyboardFocus(bool in);

 private:
  bool on_window_ = false;
  double x_ = 0, y_ = 0;
};

}  // namespace orvinade::wayland
