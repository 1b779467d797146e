// The memory the compositor shows the window from: one anonymous shared file (memfd) holding one
// client-area buffer for the empty picture area and one for each holder's frame, each with the
// sunken edge and the visible part of its frame, decoded straight into place by worker threads
// while the window is being made. It owns the file, this client's mapping and the workers; it
// never speaks to the compositor, and nothing writes to a buffer once its decode has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "frames/frame_holders.hpp"

namespace orvinade::wayland {

class FrameMemory {
 public:
  // Room for `buffers` client-area buffers. Throws std::runtime_error when it cannot be had.
  explicit FrameMemory(std::size_t buffers);
  ~FrameMemory();
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  int fd() const { return fd_; }
  std::size_t size() const { return size_; }
  std::size_t buffers() const { return buffers_; }
  // Where buffer i starts in the file. A decode runs two rows past the end of its buffer, so the
  // buffers lie a few rows apart.
  static std::size_t Offset(std::size_t i);
  std::span<std::uint8_t> Buffer(std::size_t i) const;
  std::span<std::uint8_t> Slot(std::size_t i) const;  // the buffer with the room behind it

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t buffers_ = 0;
  int fd_ = -1;
};

// Decodes holder i into buffer i + 1 of `memory` and paints buffer 0 as the empty picture area,
// on `workers` threads (at least one) that start at once.
class FrameDecodes {
 public:
  FrameDecodes(std::span<const FrameHolder> holders, const FrameMemory& memory, unsigned workers);
  ~FrameDecodes();  // stops the workers after their current decode and joins them
  FrameDecodes(const FrameDecodes&) = delete;
  FrameDecodes& operator=(const FrameDecodes&) = delete;

  // Waits until every worker has ended; rethrows the first failure, which names the holder.
  void Finish();

 private:
  void Work();
  void Join();

  std::span<const FrameHolder> holders_;
  const FrameMemory& memory_;
  std::mutex mutex_;
  std::size_t next_ = 0;  // the next buffer a worker fills
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

// Fills one frame buffer: decodes `holder` into it at the inner surface's top-left pixel and
// paints the edge over what the decode put beyond the inner surface. Throws std::runtime_error
// naming the holder when its stream does not decode to a 512 × 384 picture.
void FillFrameBuffer(const FrameHolder& holder, std::span<std::uint8_t> slot);

}  // namespace orvinade::wayland
