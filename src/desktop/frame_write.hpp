// The write of a frame's bytes into the shared-memory file the display server reads it from, for
// both toolkits: the whole of them, whatever part the system takes at once. It knows nothing of
// pixels or of the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvinade::desktop {

// Writes `bytes` at `offset` of the file `fd`. Throws std::runtime_error with the system's reason
// when they cannot all be written.
void WriteFrameBytes(int fd, std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace orvinade::desktop
