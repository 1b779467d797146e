#include "x11/frame_decoder.hpp"

#include <algorithm>
#include <stdexcept>

#include "frames/jpeg_decoder.hpp"

namespace orvinade::x11 {
namespace {

std::runtime_error HolderFailure(const FrameHolder& holder, const JpegError& e) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " +
                            e.what());
}

std::size_t BgrxBytes(JpegSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
}

}  // namespace

DecodedFrame DecodeHolder(const FrameHolder& holder, const PixelFormat& format, bool with_icon,
                          std::span<std::uint8_t> scratch) {
  DecodedFrame frame;
  frame.holder_name = std::string(holder.name);
  std::span<std::uint8_t> pixels;
  try {
    const JpegSize size = ReadJpegSize(holder.stream);
    frame.width = size.width;
    frame.height = size.height;
    if (scratch.size() < BgrxBytes(size)) throw JpegError("the picture grew since it was measured");
    pixels = scratch.first(BgrxBytes(size));
    DecodeJpegInto(holder.stream, pixels.data(), size.width * 4, PixelLayout::kBgrx);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
  if (with_icon) frame.icon = IconFromBgrx(pixels, frame.width, frame.height, kIconSize);
  if (!format.IsBgrx()) ConvertBgrxRows(pixels, frame.width, frame.height, frame.width * 4, format);
  frame.pixels = pixels.first(static_cast<std::size_t>(format.Stride(frame.width)) *
                              static_cast<std::size_t>(frame.height));
  return frame;
}

JpegSize FrameSize(const FrameHolder& holder) {
  try {
    return ReadJpegSize(holder.stream);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
}

std::size_t ScratchBytes(const FrameHolder& holder) {
  return BgrxBytes(FrameSize(holder));
}

std::size_t FrameBytes(std::span<const FrameHolder> holders, const PixelFormat& format) {
  std::size_t largest = 0;
  for (const FrameHolder& holder : holders) {
    const JpegSize size = FrameSize(holder);
    largest = std::max(largest, static_cast<std::size_t>(format.Stride(size.width)) *
                                    static_cast<std::size_t>(size.height));
  }
  return largest;
}

std::vector<std::uint32_t> IconFromBgrx(std::span<const std::uint8_t> bgrx, int width, int height,
                                        int size) {
  const int side = std::min(width / 2, height);
  const int top = (height - side) / 2;
  const int block = std::max(side / size, 1);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < block; ++dy) {
        for (int dx = 0; dx < block; ++dx) {
          const std::size_t at =
              (static_cast<std::size_t>(top + y * block + dy) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x * block + dx)) *
              4;
          for (std::size_t c = 0; c < 3; ++c) sum[c] += bgrx[at + c];
        }
      }
      const auto n = static_cast<std::uint32_t>(block * block);
      icon[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
           static_cast<std::size_t>(x)] =
          0xFF000000u | (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
    }
  }
  return icon;
}

}  // namespace orvinade::x11
