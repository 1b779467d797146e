// The keyboard commands: the five command characters and Esc, which reach the command field `n`
// and the quit action.
#pragma once

#include <cstdint>

#include "input/quit_action.hpp"

namespace orvinade {

// The character code of Esc, which quits.
inline constexpr std::int16_t kEscKey = 27;

// One key character: Esc performs the quit action; "-", "+", "/", "*" and the space bar write
// their command to `n`; every other character is ignored.
void KeyPress(std::int16_t key_code, std::int16_t& n, const QuitAction& quit);

}  // namespace orvinade
