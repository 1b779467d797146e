// The memory the compositor shows the window from: one anonymous shared file (memfd) per
// client-area buffer, one for the empty picture area and one for each holder's frame, each with
// the sunken edge and the visible part of its frame. Worker threads decode and paint into memory
// of their own while the window is being made and write each buffer into its file; this client
// never maps the files, which spares it a page fault per 4 KiB, and no write waits on another's
// file. It owns the files and the workers; it never speaks to the compositor, and nothing writes
// to a buffer once its decode has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "frames/frame_holders.hpp"

namespace orvinade::wayland {

class FrameMemory {
 public:
  // `buffers` files of one client-area buffer each, all zero. Throws std::runtime_error when
  // they cannot be had.
  explicit FrameMemory(std::size_t buffers);
  ~FrameMemory();
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  std::size_t buffers() const { return fds_.size(); }
  // The file of buffer i, kBufferBytes long, for the compositor's pool; this object keeps it.
  int fd(std::size_t i) const;
  // Puts one whole buffer into file i. Safe from any thread for distinct files; throws
  // std::runtime_error when it cannot be written.
  void Write(std::size_t i, std::span<const std::uint8_t> buffer) const;

 private:
  std::vector<int> fds_;
};

// Room for one buffer with the rows a decode runs past its end: what FillFrameBuffer fills.
std::size_t SlotBytes();

// Decodes holder i into buffer i + 1 of `memory` and paints buffer 0 as the empty picture area,
// on `workers` threads (at least one) that start at once, each in a slot of its own.
class FrameDecodes {
 public:
  FrameDecodes(std::span<const FrameHolder> holders, const FrameMemory& memory, unsigned workers);
  ~FrameDecodes();  // stops the workers after their current decode and joins them
  FrameDecodes(const FrameDecodes&) = delete;
  FrameDecodes& operator=(const FrameDecodes&) = delete;

  // Waits until every worker has ended; rethrows the first failure, which names the holder.
  void Finish();

 private:
  void Work(std::span<std::uint8_t> slot);
  void Join();

  std::span<const FrameHolder> holders_;
  const FrameMemory& memory_;
  std::unique_ptr<std::uint8_t[]> slots_;  // SlotBytes() for each worker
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
