// One holder's stream decoded for the X11 window in scratch memory and converted there to the
// window's pixel format, with the window icon from frame 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "desktop/frame_file.hpp"
#include "frames/frame_holders.hpp"
#include "frames/jpeg_decoder.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::x11 {

inline constexpr int kIconSize = 64;

struct DecodedFrame {
  std::string holder_name;
  int width = 0;
  int height = 0;
  // The rows in the window's pixel format, format.Stride apart; empty once they are only where
  // the server reads them.
  std::span<const std::uint8_t> pixels;
  // Only for the holder of frame 0: the window icon as 0xAARRGGBB values, row by row.
  std::vector<std::uint32_t> icon;
  // Where the rows are kept until the server has them: the file it maps, or memory of this
  // client's that `pixels` then points into.
  desktop::FrameFile file;
  std::vector<std::uint8_t> kept;
};

// The size `holder`'s stream declares. Throws std::runtime_error naming the holder when its
// header cannot be read.
JpegSize FrameSize(const FrameHolder& holder);

// The bytes of scratch memory DecodeHolder needs for `holder`.
std::size_t ScratchBytes(const FrameHolder& holder);

// The bytes of the largest of `holders` in `format`.
std::size_t FrameBytes(std::span<const FrameHolder> holders, const PixelFormat& format);

// Decodes `holder` into `scratch` and converts it to `format` there, with the window icon when
// `with_icon`. The frame's pixels lie in `scratch`. Throws std::runtime_error naming the holder
// when the stream does not decode.
DecodedFrame DecodeHolder(const FrameHolder& holder, const PixelFormat& format, bool with_icon,
                          std::span<std::uint8_t> scratch);

// The window icon: the middle square of the left view of a frame decoded as B, G, R, X rows,
// each icon pixel the mean of the block it stands for.
std::vector<std::uint32_t> IconFromBgrx(std::span<const std::uint8_t> bgrx, int width, int height,
                                        int size);

}  // namespace orvinade::x11
