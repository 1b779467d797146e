// The anonymous file one frame goes to the display server in, sealed against resizing and written
// with plain writes a few rows at a time, black pages left out. The client never maps it: writing
// spares a page fault per 4 KiB, which on some machines costs more than the decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvinade::desktop {

class FrameFile {
 public:
  FrameFile() = default;  // no file
  // A file of `bytes` bytes, all zero. Throws std::runtime_error with the system's reason when
  // it cannot be had (too many open files, a file-size limit below `bytes`).
  explicit FrameFile(std::size_t bytes);
  ~FrameFile();
  FrameFile(FrameFile&& other) noexcept;
  FrameFile& operator=(FrameFile&& other) noexcept;
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;

  std::size_t size() const { return size_; }
  // The descriptor, still this object's; -1 without a file.
  int fd() const { return fd_; }
  // Puts `bytes` at `offset` of the file. A frame is written in order, a few rows at a time, and
  // no byte twice: an offset before the end of the last write is refused. Whatever part of a
  // 4 KiB page of the file is black, its bytes ANDed with `colour_bytes` all zero, is left as it
  // is: the file's zeros are black too, and a page never written is one the system need not fill
  // now. `colour_bytes` repeat every 8 bytes from the file's start. Safe from any thread for
  // distinct files; throws std::runtime_error when the bytes do not fit or cannot be written.
  void Write(std::size_t offset, std::span<const std::uint8_t> bytes,
             const std::array<std::uint8_t, 8>& colour_bytes);
  // The descriptor itself, given away: the caller closes it (libxcb does, once it has sent it).
  int Release();

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::size_t written_ = 0;  // the end of the last write
};

}  // namespace orvinade::desktop
