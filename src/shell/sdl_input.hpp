// Translation of SDL's keyboard and pointer events into the handlers of Picture1: which event
// reaches which handler, with which arguments. It owns no state and draws nothing; window
// events (exposure, close) are the toolkit's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "shell/toolkit/toolkit.hpp"

namespace orvinade {

// One 16-bit character code per character of a UTF-8 text: the code point, U+FFFD for one
// beyond U+FFFF and for every malformed sequence.
std::vector<std::int16_t> CharacterCodes(const char* utf8);

// Delivers `event` to the handler it belongs to, if any. Returns false for an event that is not
// keyboard or pointer input, which the caller handles itself.
bool DeliverInput(const SDL_Event& event, FormEvents& events);

}  // namespace orvinade
