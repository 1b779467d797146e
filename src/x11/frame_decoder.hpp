// One holder's stream decoded for the X11 window a band of rows at a time, each band converted to
// the window's pixel format and put where the server will read it, with the window icon from
// frame 0.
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
  // Only for the holder of frame 0: the window icon as 0xAARRGGBB values, row by row.
  std::vector<std::uint32_t> icon;
  // Where the rows in the window's format are, format.Stride apart: in the file the server maps,
  // or, where it maps none, in `kept`, this client's memory.
  desktop::FrameFile file;
  std::vector<std::uint8_t> kept;
};

// The size `holder`'s stream declares. Throws std::runtime_error naming the holder when its
// header cannot be read.
JpegSize FrameSize(const FrameHolder& holder);

// The bytes of scratch memory DecodeHolder needs for `holder`: one band of its rows.
std::size_t ScratchBytes(const FrameHolder& holder);

// The bytes of the largest of `holders` in `format`.
std::size_t FrameBytes(std::span<const FrameHolder> holders, const PixelFormat& format);

// Decodes `holder` band by band in `scratch`, converts each band to `format` there and puts it in
// a new file of the frame's size (`into_file`) or in `kept`; with the window icon when
// `with_icon`. Throws std::runtime_error naming the holder when the stream does not decode, and
// the file's own failures (no memory for it, a file-size limit).
DecodedFrame DecodeHolder(const FrameHolder& holder, const PixelFormat& format, bool with_icon,
                          bool into_file, std::span<std::uint8_t> scratch);

// The window icon, gathered from the rows of a frame decoded as B, G, R, X bytes as they come: the
// middle square of the frame's left view, each icon pixel the mean of the block it stands for.
class IconBuilder {
 public:
  IconBuilder(int width, int height, int size);
  // Rows first_row … first_row + count - 1 of the frame, `pitch` bytes apart.
  void Add(int first_row, int count, const std::uint8_t* rows, int pitch);
  // The icon once every row was added.
  std::vector<std::uint32_t> Take();

 private:
  int width_, size_, side_, top_, block_;
  std::vector<std::uint32_t> sums_;  // three per icon pixel: blue, green, red
};

}  // namespace orvinade::x11
