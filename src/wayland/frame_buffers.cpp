#include "wayland/frame_buffers.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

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

FrameMemory::FrameMemory(std::size_t buffers) : size_(buffers * kSlotBytes), buffers_(buffers) {
  fd_ = memfd_create("orvinade-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) throw SystemFailure("cannot make the memory for the frames");
  if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
    const std::runtime_error failure = SystemFailure("cannot size the memory for the frames");
    close(fd_);
    throw failure;
  }
  // The compositor maps the file too: it may rely on it never shrinking.
  fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  void* data = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) {
    const std::runtime_error failure = SystemFailure("cannot map the memory for the frames");
    close(fd_);
    throw failure;
  }
  data_ = static_cast<std::uint8_t*>(data);
}

FrameMemory::~FrameMemory() {
  munmap(data_, size_);
  close(fd_);
}

std::size_t FrameMemory::Offset(std::size_t i) {
  return i * kSlotBytes;
}

std::span<std::uint8_t> FrameMemory::Buffer(std::size_t i) const {
  return Slot(i).first(kBufferBytes);
}

std::span<std::uint8_t> FrameMemory::Slot(std::size_t i) const {
  if (i >= buffers_) throw std::out_of_range("no such frame buffer");
  return {data_ + Offset(i), kSlotBytes};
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
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

FrameDecodes::~FrameDecodes() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Join();
}

void FrameDecodes::Work() {
  for (;;) {
    std::size_t buffer = 0;
    {
      const std::lock_guard lock(mutex_);
      if (stop_ || failure_ || next_ > holders_.size()) return;
      buffer = next_++;
    }
    try {
      if (buffer == 0) {
        PaintClientArea(memory_.Buffer(0), true);
      } else {
        FillFrameBuffer(holders_[buffer - 1], memory_.Slot(buffer));
      }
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
