#include "desktop/frame_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvinade::desktop {
namespace {

constexpr std::size_t kPage = 4096;

// All of `bytes` at `offset`, whatever part the system takes at once.
void WriteAll(int fd, std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full memory limit is the usual cause; a write that takes nothing would never end.
      const std::string why = n < 0 ? std::strerror(errno) : "nothing was written";
      throw std::runtime_error("cannot write a frame into shared memory: " + why);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

FrameFile::FrameFile(std::size_t bytes) : size_(bytes) {
  fd_ = memfd_create("orvinade-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot make the memory for the frames: " + why);
  }
  // The server maps the file: it may rely on it never shrinking under it.
  fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
}

FrameFile::~FrameFile() {
  if (fd_ >= 0) close(fd_);
}

FrameFile::FrameFile(FrameFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), written_(other.written_) {}

FrameFile& FrameFile::operator=(FrameFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    written_ = other.written_;
  }
  return *this;
}

void FrameFile::Write(std::size_t offset, std::span<const std::uint8_t> bytes,
                      const std::array<std::uint8_t, 8>& colour_bytes) {
  if (fd_ < 0) throw std::logic_error("there is no frame file to write");
  // A black page left out relies on the zeros beneath it: nothing may have been written there.
  if (offset < written_) throw std::logic_error("a frame's file is written in order, once");
  if (offset > size_ || bytes.size() > size_ - offset) {
    throw std::runtime_error("a frame is larger than its memory");
  }
  written_ = offset + bytes.size();
  std::uint64_t colour = 0;
  std::memcpy(&colour, colour_bytes.data(), sizeof colour);
  // Whether the file's bytes [begin, end) would be black, by the pattern's place in the file.
  auto black = [&](std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (; at < end && at % 8 != 0; ++at) {
      if ((bytes[at - offset] & colour_bytes[at % 8]) != 0) return false;
    }
    for (; at + 8 <= end; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + (at - offset), sizeof word);
      if ((word & colour) != 0) return false;
    }
    for (; at < end; ++at) {
      if ((bytes[at - offset] & colour_bytes[at % 8]) != 0) return false;
    }
    return true;
  };
  // The file's pages in turn, the runs that are not black each in one write.
  const std::size_t end = written_;
  std::size_t run = offset;
  for (std::size_t piece = offset; piece < end;) {
    const std::size_t piece_end = std::min((piece / kPage + 1) * kPage, end);
    if (black(piece, piece_end)) {
      if (run < piece) WriteAll(fd_, bytes.subspan(run - offset, piece - run), run);
      run = piece_end;
    }
    piece = piece_end;
  }
  if (run < end) WriteAll(fd_, bytes.subspan(run - offset), run);
}

int FrameFile::Release() {
  return std::exchange(fd_, -1);
}

}  // namespace orvinade::desktop
