/*
 * Decodes a JPEG stream into the window's pixel format in bands of at most 32 rows. Each band goes
 * into the caller's scratch memory, is summed into the icon if one is wanted, is converted in
 * place, and is then written to the frame's file or appended to kept. ScratchBytes and FrameBytes
 * need just the headers, so memory can be sized before any decoding. A JpegError leaves here as a
 * std::runtime_error that names the holder.
 */
#include "x11/frame_decoder.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "frames/jpeg_decoder.hpp"
#include "frames/jpeg_rows.hpp"

namespace orvinade::x11 {
namespace {

// Rows decoded at a time: 64 KiB of B, G, R, X rows for the frames' width, so that the band stays
// in the core's cache from the decode through the conversion to the write into the file.
constexpr int kBandRows = 32;

std::runtime_error HolderFailure(const FrameHolder& holder, const JpegError& e) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " +
                            e.what());
}

std::size_t BgrxStride(int width) {
  return static_cast<std::size_t>(width) * 4;
}

}  // namespace

// Every band overwrites the one before it at the start of scratch, so two calls running at once
// need separate scratch memory.
DecodedFrame DecodeHolder(const FrameHolder& holder, const PixelFormat& format, bool with_icon,
                          bool into_file, std::span<std::uint8_t> scratch) {
  DecodedFrame frame;
  frame.holder_name = std::string(holder.name);
  try {
    JpegRowDecoder decoder(holder.stream, PixelLayout::kBgrx);
    frame.width = decoder.size().width;
    frame.height = decoder.size().height;
    const std::size_t bgrx_stride = BgrxStride(frame.width);
    // Scratch smaller than ScratchBytes asks for gives shorter bands: at width 512 a row takes
    // 2048 bytes, so 20000 bytes hold 9 rows. A width of 0 yields 0 without dividing by it.
    const int band_rows = static_cast<int>(
        std::min<std::size_t>(kBandRows, bgrx_stride == 0 ? 0 : scratch.size() / bgrx_stride));
    if (band_rows == 0) throw JpegError("the picture grew since it was measured");
    const auto stride = static_cast<std::size_t>(format.Stride(frame.width));
    const std::size_t bytes = stride * static_cast<std::size_t>(frame.height);
    if (into_file) {
      frame.file = desktop::FrameFile(bytes);
    } else {
      frame.kept.reserve(bytes);
    }
    const std::array<std::uint8_t, 8> colour = format.ColourBytes();
    IconBuilder icon(frame.width, frame.height, kIconSize);
    std::array<std::uint8_t*, kBandRows> rows{};
    for (std::size_t r = 0; r < static_cast<std::size_t>(band_rows); ++r) {
      rows[r] = scratch.data() + r * bgrx_stride;
    }
    for (int top = 0; decoder.rows_left() > 0;) {
      const int count = decoder.Read(std::span(rows).first(static_cast<std::size_t>(band_rows)));
      // The icon must take the band before the conversion, which overwrites the B, G, R, X bytes
      // it sums.
      if (with_icon) icon.Add(top, count, scratch.data(), static_cast<int>(bgrx_stride));
      if (!format.IsBgrx()) {
        ConvertBgrxRows(scratch, frame.width, count, static_cast<int>(bgrx_stride), format);
      }
      // From here the rows lie format.Stride apart, no longer bgrx_stride; unconverted rows are
      // taken as they are, so for them the two must be equal.
      const std::span<const std::uint8_t> band =
          scratch.first(stride * static_cast<std::size_t>(count));
      if (into_file) {
        frame.file.Write(stride * static_cast<std::size_t>(top), band, colour);
      } else {
        frame.kept.insert(frame.kept.end(), band.begin(), band.end());
      }
      top += count;
    }
    if (with_icon) frame.icon = icon.Take();
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
  return frame;
}

JpegSize FrameSize(const FrameHolder& holder) {
  try {
    return ReadJpegHeaderSize(holder.stream);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
}

std::size_t ScratchBytes(const FrameHolder& holder) {
  return BgrxStride(FrameSize(holder).width) * kBandRows;
}

// Reads the header of every holder, so one unreadable header throws for the whole set; an empty
// set gives 0.
std::size_t FrameBytes(std::span<const FrameHolder> holders, const PixelFormat& format) {
  std::size_t largest = 0;
  for (const FrameHolder& holder : holders) {
    const JpegSize size = FrameSize(holder);
    largest = std::max(largest, static_cast<std::size_t>(format.Stride(size.width)) *
                                    static_cast<std::size_t>(size.height));
  }
  return largest;
}

// side_ must stay declared before top_ and block_, which are computed from it. For a 400 by 300
// frame and size 64, side_ is 200, top_ is 50 and block_ is 200 / 64 = 3, so the icon draws on
// rows 50 to 241.
IconBuilder::IconBuilder(int width, int height, int size)
    : width_(width),
      size_(size),
      side_(std::min(width / 2, height)),
      top_((height - side_) / 2),
      block_(std::max(side_ / size, 1)),
      sums_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3) {}

void IconBuilder::Add(int first_row, int count, const std::uint8_t* rows, int pitch) {
  for (int r = 0; r < count; ++r) {
    const int iy = (first_row + r - top_) / block_;
    // The test against top_ is needed besides iy: division rounds toward zero, so with top_ 50 and
    // block_ 3, row 49 would also give iy 0.
    if (first_row + r < top_ || iy >= size_) continue;
    const std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(r) * pitch;
    // Blocks that would reach past the row's end are left out, and their sums stay 0. That happens
    // in frames narrower than the icon, where block_ is 1.
    for (int ix = 0; ix < size_ && (ix + 1) * block_ <= width_; ++ix) {
      std::uint32_t* sum = &sums_[(static_cast<std::size_t>(iy) * static_cast<std::size_t>(size_) +
                                   static_cast<std::size_t>(ix)) *
                                  3];
      for (int dx = 0; dx < block_; ++dx) {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(ix * block_ + dx) * 4;
        for (std::size_t c = 0; c < 3; ++c) sum[c] += p[c];
      }
    }
  }
}

std::vector<std::uint32_t> IconBuilder::Take() {
  // Every block has block_ squared pixels, so one divisor serves all. A 32-bit sum is enough:
  // JPEG's largest width, 65535, gives a block_ of at most 511, and 511 * 511 * 255 is about 67
  // million.
  const auto n = static_cast<std::uint32_t>(block_ * block_);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size_) *
                                  static_cast<std::size_t>(size_));
  for (std::size_t i = 0; i < icon.size(); ++i) {
    const std::uint32_t* sum = &sums_[i * 3];
    icon[i] = 0xFF000000u | (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
  }
  return icon;
}

}  // namespace orvinade::x11
