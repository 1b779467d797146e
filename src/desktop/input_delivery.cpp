/*
 * Take refreshes the keyboard pointer where the event needs it, then translates; Tell sends the
 * clock down the same path.
 */
#include "desktop/input_delivery.hpp"

namespace orvinade::desktop {

InputDelivery::InputDelivery(KeyboardSource& keyboard, TranslationState initial)
    : keyboard_(keyboard), translation_(initial) {}

void InputDelivery::Take(const InputEvent& event, FormEvents& events) {
  if (const auto* modifiers = std::get_if<ModifiersEvent>(&event)) {
    // Modifiers kept for a new keymap must not also change the old one's state.
    if (keyboard_.KeepForWaiting(*modifiers)) return;
  }
  if (ReadsKeyboard(event)) translation_.keyboard = keyboard_.Fresh();
  Translate(event, translation_, events);
}

void InputDelivery::Tell(std::uint32_t now, FormEvents& events) {
  if (translation_.WantsClock()) Take(ClockEvent{now}, events);
}

}  // namespace orvinade::desktop
