// The memory the frames are decoded into before they go to the server: one anonymous shared
// file, mapped here and, where the server offers MIT-SHM, attached by the server as well, so that
// the frames' pixmaps live in it (or are filled from it inside the server) instead of 19 MB going
// through the socket. It owns this client's mapping and the file; it knows nothing of JPEG or of
// the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvinade::x11 {

class FrameMemory {
 public:
  // Throws std::runtime_error when the memory cannot be had.
  explicit FrameMemory(std::size_t bytes);
  ~FrameMemory();
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  std::span<std::uint8_t> bytes() const { return {data_, size_}; }
  // A new descriptor of the file, for handing to the server; the caller gives it away or closes it.
  int DuplicateFd() const;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
};

}  // namespace orvinade::x11
