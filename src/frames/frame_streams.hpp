// The 24 built-in JPEG streams, frame 0 first, compiled into the program from assets/frames/.
// Only the holders use them directly; the generated source that defines them includes this header.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frames/frame_count.hpp"

namespace orvinade {

extern const std::array<std::span<const std::uint8_t>, kFrameCount> kFrameStreams;

}  // namespace orvinade
