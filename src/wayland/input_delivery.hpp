// The seat's events handed to the translation in the order they came. A keymap takes effect where
// it stands among the inputs but is compiled only once an input after it reads the keyboard, so
// that a key typed under one layout before a switch reads as that layout, and a run of keymaps
// with no key between them costs one compile. It owns the keyboard map and the translation's
// state; the handlers are the caller's.
#pragma once

#include <cstdint>
#include <variant>

#include "toolkit/toolkit.hpp"
#include "wayland/input_translation.hpp"
#include "wayland/keyboard_map.hpp"

namespace orvinade::wayland {

// A new keymap as the compositor sent it; whoever holds the event owns the descriptor.
struct KeymapText {
  int fd = -1;
  std::uint32_t size = 0;
};
using SeatEvent = std::variant<Input, KeymapText>;

class InputDelivery {
 public:
  // Takes `event` (and a keymap's descriptor with it): a keymap waits, an input is translated,
  // the keymap that waits compiled first when the input reads the keyboard. A handler may end
  // the process here. Throws WaylandFailure when a keymap needed cannot be compiled.
  void Take(const SeatEvent& event, FormEvents& events);
  // The held key's repeats due by `now` on the events' clock, if a key is held; throws as Take
  // does.
  void Tell(std::uint32_t now, FormEvents& events);

 private:
  void Translate(const Input& input, FormEvents& events);

  KeyboardMap keyboard_;
  TranslationState translation_;
};

}  // namespace orvinade::wayland
