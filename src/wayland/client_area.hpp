// The client area as the compositor shows it, in XRGB8888 memory: the picture area's sunken edge
// and inner colour, pixel for pixel as the X11 window draws them, and where a frame lands in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "toolkit/window_layout.hpp"

namespace orvinade::wayland {

// One buffer is the whole client area, 4 bytes a pixel, rows one after the other.
inline constexpr int kStride = layout::kClientWidth * 4;
inline constexpr std::size_t kBufferBytes =
    static_cast<std::size_t>(kStride) * static_cast<std::size_t>(layout::kClientHeight);
// Where frame pixel (0, 0) lies in the buffer: the inner surface's top-left pixel.
inline constexpr std::size_t kFrameOrigin =
    static_cast<std::size_t>(layout::kInnerTop) * static_cast<std::size_t>(kStride) +
    static_cast<std::size_t>(layout::kInnerLeft) * 4;

// The colour of picture-area pixel (x, y) on the sunken edge, or nothing on the inner surface.
std::optional<layout::Rgb> EdgeColour(int x, int y);

// Writes the edge into a buffer of the client area; with `background`, the inner surface's own
// colour too.
void PaintClientArea(std::span<std::uint8_t> buffer, bool background);
// The same for `count` of its rows from `first_row` on, which `rows` holds one after the other.
void PaintClientRows(std::span<std::uint8_t> rows, int first_row, int count, bool background);

// One pixel of such a buffer, for checks.
layout::Rgb PixelAt(std::span<const std::uint8_t> buffer, int x, int y);

}  // namespace orvinade::wayland
