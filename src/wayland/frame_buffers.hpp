// The buffers the compositor shows the window from: one of the empty picture area and one for
// each holder's frame, painted and decoded in a worker's memory and written into a file of their
// own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/frame_file.hpp"
#include "frames/frame_holders.hpp"

namespace orvinade::wayland {

// Room for one buffer with the rows a decode runs past its end: what FillFrameBuffer fills.
std::size_t SlotBytes();

// Fills one frame buffer: decodes `holder` into it at the inner surface's top-left pixel and
// paints the edge over what the decode put beyond the inner surface. Throws std::runtime_error
// naming the holder when its stream does not decode to a 512 × 384 picture.
void FillFrameBuffer(const FrameHolder& holder, std::span<std::uint8_t> slot);

// Buffer `index` of the window, made in `slot`: 0 is the empty picture area, i + 1 the frame of
// holders[i]. Returns its file, written and ready for the compositor.
desktop::FrameFile MakeBufferFile(std::span<const FrameHolder> holders, std::size_t index,
                                  std::span<std::uint8_t> slot);

}  // namespace orvinade::wayland
