// The number of frames of the turn. Fixed: it sizes the frame table, bounds its lookup and is the
// modulus of the tick rules. Nothing else lives here, so every layer may include it.
#pragma once

namespace orvinade {

inline constexpr int kFrameCount = 24;

}  // namespace orvinade
