/*
 * Routes each seat event by type: keymaps, and modifiers arriving while one waits, stop at the
 * keyboard map; every other input goes straight on to the translation, in order.
 */
#include "wayland/input_delivery.hpp"

namespace orvinade::wayland {
namespace {

// The inputs whose translation reads the keyboard: the key's character, the modifiers a move
// carries, a repeat's character.
bool ReadsKeyboard(const Input& input) {
  return std::holds_alternative<KeyInput>(input) || std::holds_alternative<MotionInput>(input) ||
         std::holds_alternative<PointerEnterInput>(input) ||
         std::holds_alternative<ClockInput>(input);
}

}  // namespace

void InputDelivery::Take(const SeatEvent& event, FormEvents& events) {
  if (const auto* keymap = std::get_if<KeymapText>(&event)) {
    keyboard_.Offer(keymap->fd, keymap->size);
    return;
  }
  const Input& input = std::get<Input>(event);
  if (const auto* modifiers = std::get_if<ModifiersInput>(&input)) {
    if (keyboard_.KeepForWaiting(*modifiers)) return;
  }
  Translate(input, events);
}

void InputDelivery::Tell(std::uint32_t now, FormEvents& events) {
  if (translation_.WantsClock()) Translate(ClockInput{now}, events);
}

void InputDelivery::Translate(const Input& input, FormEvents& events) {
  // Compiling a waiting keymap replaces the state and frees the old one, so the pointer is fetched
  // again before each read. Modifiers need no fetch: they get here only when nothing waits.
  if (ReadsKeyboard(input)) translation_.keyboard = keyboard_.Fresh();
  wayland::Translate(input, translation_, events);
}

}  // namespace orvinade::wayland
