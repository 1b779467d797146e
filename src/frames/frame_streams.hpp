// The 24 built-in JPEG streams, frame 0 first, compiled into the program from assets/frames/.
// Only the holders use them directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orvinade {

extern const std::array<std::span<const std::uint8_t>, 24> kFrameStreams;

}  // namespace orvinade
