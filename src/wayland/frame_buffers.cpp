#include "wayland/frame_buffers.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "frames/jpeg_decoder.hpp"
#include "frames/jpeg_rows.hpp"
#include "wayland/client_area.hpp"

namespace orvinade::wayland {
namespace {

// Buffer rows made at a time: 64 KiB, which stays in the core's cache from the decode to the write
// into the file.
constexpr int kBandRows = 32;
// A frame row starts two pixels into its buffer row and ends two pixels into the next one, which
// the edge then covers: the band's last row runs that far past the band.
constexpr std::size_t kSlotBytes =
    static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(kStride) +
    static_cast<std::size_t>(layout::kInnerLeft) * 4;

// XRGB8888 in memory: blue, green, red and a byte the compositor ignores, two pixels at a time.
constexpr std::array<std::uint8_t, 8> kColourBytes = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};

std::runtime_error HolderFailure(const FrameHolder& holder, const std::string& why) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " + why);
}

}  // namespace

std::size_t SlotBytes() {
  return kSlotBytes;
}

desktop::FrameFile MakeBufferFile(std::span<const FrameHolder> holders, std::size_t index,
                                  std::span<std::uint8_t> slot) {
  if (slot.size() < kSlotBytes) throw std::logic_error("a frame buffer's slot is too small");
  std::optional<JpegRowDecoder> decoder;
  if (index > 0) {
    const FrameHolder& holder = holders[index - 1];
    try {
      decoder.emplace(holder.stream, PixelLayout::kBgrx);
    } catch (const JpegError& e) {
      throw HolderFailure(holder, e.what());
    }
    const JpegSize size = decoder->size();
    if (size.width != layout::kClientWidth || size.height != layout::kClientHeight) {
      throw HolderFailure(holder, "it is " + std::to_string(size.width) + " × " +
                                      std::to_string(size.height) + " pixels, not 512 × 384");
    }
  }
  desktop::FrameFile file(kBufferBytes);
  for (int top = 0; top < layout::kClientHeight; top += kBandRows) {
    const int count = std::min(kBandRows, layout::kClientHeight - top);
    const std::span<std::uint8_t> band =
        slot.first(static_cast<std::size_t>(count) * static_cast<std::size_t>(kStride));
    if (decoder) {
      // XRGB8888 in memory is blue, green, red, unused: what the decoder calls BGRX. Frame row r
      // lands in buffer row r + kInnerTop; the frame's last rows fall below the buffer.
      std::array<std::uint8_t*, kBandRows> rows{};
      const int first = std::max(top, layout::kInnerTop);
      constexpr auto kFrameLeft = static_cast<std::size_t>(layout::kInnerLeft) * 4;
      for (int y = first; y < top + count; ++y) {
        rows[static_cast<std::size_t>(y - first)] =
            slot.data() + static_cast<std::size_t>(y - top) * kStride + kFrameLeft;
      }
      const auto wanted = static_cast<std::size_t>(top + count - first);
      try {
        if (decoder->Read(std::span(rows).first(wanted)) != static_cast<int>(wanted)) {
          throw JpegError("the picture ended early");
        }
      } catch (const JpegError& e) {
        throw HolderFailure(holders[index - 1], e.what());
      }
    }
    PaintClientRows(band, top, count, index == 0);
    file.Write(static_cast<std::size_t>(top) * kStride, band, kColourBytes);
  }
  return file;
}

}  // namespace orvinade::wayland
