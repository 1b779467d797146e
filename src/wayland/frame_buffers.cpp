#include "wayland/frame_buffers.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "desktop/frame_write.hpp"
#include "frames/jpeg_decoder.hpp"
#include "wayland/client_area.hpp"

namespace orvinade::wayland {
namespace {

// A decode starting at the inner surface writes its last two rows below the buffer and two
// pixels beyond them.
constexpr std::size_t kSlotBytes = kBufferBytes + 3 * static_cast<std::size_t>(kStride);

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

FrameMemory::FrameMemory(std::size_t buffers) {
  fds_.reserve(buffers);
  try {
    for (std::size_t i = 0; i < buffers; ++i) {
      const int fd = memfd_create("orvinade-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
      if (fd < 0) throw SystemFailure("cannot make the memory for the frames");
      fds_.push_back(fd);
      if (ftruncate(fd, static_cast<off_t>(kBufferBytes)) != 0) {
        throw SystemFailure("cannot size the memory for the frames");
      }
      // The compositor maps the file: it may rely on it never shrinking.
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    }
  } catch (...) {
    for (const int fd : fds_) close(fd);
    throw;
  }
}

FrameMemory::~FrameMemory() {
  for (const int fd : fds_) close(fd);
}

int FrameMemory::fd(std::size_t i) const {
  if (i >= fds_.size()) throw std::out_of_range("no such frame buffer");
  return fds_[i];
}

void FrameMemory::Write(std::size_t i, std::span<const std::uint8_t> buffer) const {
  if (buffer.size() != kBufferBytes) throw std::logic_error("a frame buffer of the wrong size");
  desktop::WriteFrameBytes(fd(i), buffer, 0);
}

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

FrameDecodes::FrameDecodes(std::span<const FrameHolder> holders, const FrameMemory& memory,
                           unsigned workers)
    : holders_(holders), memory_(memory) {
  if (memory.buffers() < holders.size() + 1) throw std::logic_error("too few frame buffers");
  workers = std::clamp(workers, 1u, static_cast<unsigned>(holders.size() + 1));
  // One allocation for all workers, made before they start: a worker's own would cost it a
  // malloc arena of its own.
  slots_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSlotBytes * workers);
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back(
        [this, i] { Work(std::span(slots_.get() + kSlotBytes * i, kSlotBytes)); });
  }
}

FrameDecodes::~FrameDecodes() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Join();
}

void FrameDecodes::Work(std::span<std::uint8_t> slot) {
  for (;;) {
    std::size_t buffer = 0;
    {
      const std::lock_guard lock(mutex_);
      if (stop_ || failure_ || next_ > holders_.size()) return;
      buffer = next_++;
    }
    try {
      if (buffer == 0) {
        PaintClientArea(slot.first(kBufferBytes), true);
      } else {
        FillFrameBuffer(holders_[buffer - 1], slot);
      }
      memory_.Write(buffer, slot.first(kBufferBytes));
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void FrameDecodes::Join() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void FrameDecodes::Finish() {
  Join();
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace orvinade::wayland
