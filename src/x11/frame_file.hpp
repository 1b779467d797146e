// The shared memory one frame goes to the server in: an anonymous file, written here with plain
// writes, black pages left out, and never mapped by this client, that the server attaches (MIT-SHM)
// and makes the frame's pixmap in. Writing instead of mapping spares the client a page fault per 4
// KiB, which on some machines costs more than the decode itself. It owns the file; it knows nothing
// of JPEG or of the window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvinade::x11 {

class FrameFile {
 public:
  // A file of `bytes` bytes, all zero. Throws std::runtime_error when it cannot be had.
  explicit FrameFile(std::size_t bytes);
  ~FrameFile();
  FrameFile(FrameFile&& other) noexcept;
  FrameFile& operator=(FrameFile&&) = delete;
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;

  std::size_t size() const { return size_; }
  // Puts `bytes` at the start of the file, once. A 4 KiB page of them that is black, its bytes
  // ANDed with `colour_bytes` all zero, is left as it is: the file's zeros are black too, and a
  // page not written is one the system need not fill now. Safe from any thread for distinct
  // files; throws std::runtime_error when the bytes do not fit or cannot be written.
  void Fill(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 8>& colour_bytes);
  // A new descriptor of the file, for handing to the server; the caller gives it away or closes it.
  int DuplicateFd() const;

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  bool filled_ = false;
};

}  // namespace orvinade::x11
