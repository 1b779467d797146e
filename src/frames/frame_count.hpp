// The number of frames of the turn: it sizes the frame table and is the modulus of the tick
// rules. Alone in its header so that every layer may include it.
#pragma once

namespace orvinade {

inline constexpr int kFrameCount = 24;

}  // namespace orvinade
