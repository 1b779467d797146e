// What the process's limits leave for the frames' files: the descriptors still free (ulimit -n)
// and the largest file it may make (ulimit -f).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvinade::desktop {

// The soft limit on open descriptors less those open now. Descriptors past the first 4096 are
// not counted open: a process that has a limit that high has room.
std::size_t FreeDescriptors();

// How many frame files the start-up may hold open at once: the free descriptors less two, kept
// for what else opens one meanwhile (a keymap that arrives, a library's own).
std::size_t FrameFilesAtOnce();

// The soft limit on the size of a file this process writes, in bytes; nothing when there is none.
std::optional<std::uint64_t> FileSizeLimit();

}  // namespace orvinade::desktop
