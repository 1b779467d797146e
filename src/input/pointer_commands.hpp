// The pointer commands: in speed mode a move sets the pace from the position, in jog mode it
// turns the model by hand; a click switches modes with a snapshot of the running state. They get
// the state record alone; the double-click is the quit action and needs no logic of its own.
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
