#include "desktop/key_character.hpp"

#include <xkbcommon/xkbcommon.h>

namespace orvinade::desktop {

std::optional<std::int16_t> KeyCharacter(xkb_state* state, std::uint32_t keycode) {
  if (state == nullptr) return std::nullopt;
  // xkbcommon gives Esc 27, Enter 13, Backspace 8, Tab 9 and the keypad's operators as characters.
  const std::uint32_t code = xkb_state_key_get_utf32(state, keycode);
  if (code == 0) return std::nullopt;
  // One 16-bit code per character; those beyond U+FFFF have none of their own.
  const std::uint32_t basic = code > 0xFFFF ? 0xFFFD : code;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(basic));
}

}  // namespace orvinade::desktop
