// The seat's queue handed on in its order: each keymap to the keyboard, each input event to the
// one delivery shared with X, which reads the keyboard only when an event needs it.
#pragma once

#include <cstdint>

#include "desktop/input_delivery.hpp"
#include "toolkit/toolkit.hpp"
#include "wayland/keyboard_map.hpp"
#include "wayland/seat.hpp"

namespace orvinade::wayland {

class SeatInput {
 public:
  // Takes `event`, and a keymap's descriptor with it. A handler may end the process here. Throws
  // WaylandFailure when a keymap needed cannot be compiled.
  void Take(const SeatEvent& event, FormEvents& events);
  // The held key's repeats due by `now`; throws as Take does.
  void Tell(std::uint32_t now, FormEvents& events) { delivery_.Tell(now, events); }

 private:
  KeyboardMap keyboard_;
  // Wayland leaves key repeat to the client: the translation starts with the common one.
  desktop::InputDelivery delivery_{keyboard_, desktop::TranslationState{}};
};

}  // namespace orvinade::wayland
