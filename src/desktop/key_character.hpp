// The character a key gives under the keyboard's state, as one 16-bit code for the key handler:
// control keys as their ASCII codes, keypad operators as their characters, nothing for the rest.
#pragma once

#include <cstdint>
#include <optional>

struct xkb_state;

namespace orvinade::desktop {

// The code of `keycode` (an XKB keycode: evdev's key number plus 8), or nothing when the key gives
// no character (arrows, function keys, modifiers alone, dead keys) or there is no state.
std::optional<std::int16_t> KeyCharacter(xkb_state* state, std::uint32_t keycode);

}  // namespace orvinade::desktop
