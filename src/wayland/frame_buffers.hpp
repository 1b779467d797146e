// The buffers the compositor shows the window from: one of the empty picture area and one for
// each holder's frame, painted and decoded a band of rows at a time in a worker's memory and
// written into a file of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/frame_file.hpp"
#include "frames/frame_holders.hpp"

namespace orvinade::wayland {

// The scratch memory MakeBufferFile needs: one band of the buffer's rows.
std::size_t SlotBytes();

// Buffer `index` of the window, made band by band in `slot`: 0 is the empty picture area, i + 1
// the frame of holders[i], decoded at the inner surface's top-left pixel with the edge over what
// lies beyond the inner surface. Returns its file, written and ready for the compositor. Throws
// std::runtime_error naming the holder when its stream does not decode to a 512 × 384 picture.
desktop::FrameFile MakeBufferFile(std::span<const FrameHolder> holders, std::size_t index,
                                  std::span<std::uint8_t> slot);

}  // namespace orvinade::wayland
