#include "wayland/frame_buffers.hpp"

#include <stdexcept>
#include <string>

#include "frames/jpeg_decoder.hpp"
#include "wayland/client_area.hpp"

namespace orvinade::wayland {
namespace {

// A decode starting at the inner surface writes its last two rows below the buffer and two
// pixels beyond them.
constexpr std::size_t kSlotBytes = kBufferBytes + 3 * static_cast<std::size_t>(kStride);

// XRGB8888 in memory: blue, green, red and a byte the compositor ignores, two pixels at a time.
constexpr std::array<std::uint8_t, 8> kColourBytes = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};

}  // namespace

std::size_t SlotBytes() {
  return kSlotBytes;
}

void FillFrameBuffer(const FrameHolder& holder, std::span<std::uint8_t> slot) {
  if (slot.size() < kSlotBytes) throw std::logic_error("a frame buffer's slot is too small");
  try {
    const JpegSize size = ReadJpegSize(holder.stream);
    if (size.width != layout::kClientWidth || size.height != layout::kClientHeight) {
      throw JpegError("it is " + std::to_string(size.width) + " × " + std::to_string(size.height) +
                      " pixels, not 512 × 384");
    }
    // XRGB8888 in memory is blue, green, red, unused: what the decoder calls BGRX.
    DecodeJpegInto(holder.stream, slot.data() + kFrameOrigin, kStride, PixelLayout::kBgrx);
  } catch (const JpegError& e) {
    throw std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " +
                             e.what());
  }
  PaintClientArea(slot.first(kBufferBytes), false);
}

desktop::FrameFile MakeBufferFile(std::span<const FrameHolder> holders, std::size_t index,
                                  std::span<std::uint8_t> slot) {
  if (index == 0) {
    if (slot.size() < kBufferBytes) throw std::logic_error("a frame buffer's slot is too small");
    PaintClientArea(slot.first(kBufferBytes), true);
  } else {
    FillFrameBuffer(holders[index - 1], slot);
  }
  desktop::FrameFile file(kBufferBytes);
  file.Fill(slot.first(kBufferBytes), kColourBytes);
  return file;
}

}  // namespace orvinade::wayland
