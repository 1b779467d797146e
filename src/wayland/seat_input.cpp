/*
 * Splits one queued event by its variant alternative; with only two of them, the std::get cannot
 * throw.
 */
#include "wayland/seat_input.hpp"

#include <variant>

namespace orvinade::wayland {

void SeatInput::Take(const SeatEvent& event, FormEvents& events) {
  if (const auto* keymap = std::get_if<KeymapText>(&event)) {
    keyboard_.Offer(keymap->fd, keymap->size);
  } else {
    delivery_.Take(std::get<desktop::InputEvent>(event), events);
  }
}

}  // namespace orvinade::wayland
