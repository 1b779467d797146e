// The pointer commands: a move sets the pace (speed mode) or turns the model (jog mode), and a
// click switches modes with a snapshot of the running state. The double-click is the quit action.
#pragma once

#include "playback/state_record.hpp"

namespace orvinade {

// Speed mode: k = x × kSpeedFactor × y, in user units of the picture area.
inline constexpr double kSpeedFactor = 70;
// Jog mode: the count of every pause after a move.
inline constexpr float kJogPace = 80'000;

// One pointer move at (x, y) in the picture area's user scale.
void MouseMove(float x, float y, StateRecord& state);

// One click: into jog mode with a snapshot of n, mm and m, or out of it with their restore.
void Click(StateRecord& state);

}  // namespace orvinade
