/*
 * Creates an anonymous file of fixed size and fills it once, skipping the pages that would show
 * black. The skipping relies on ftruncate having made the file all zeros, which is also why a
 * second Fill is refused.
 */
#include "x11/frame_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "desktop/frame_write.hpp"

namespace orvinade::x11 {

FrameFile::FrameFile(std::size_t bytes) : size_(bytes) {
  fd_ = memfd_create("orvinade-frame", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    // The text is taken before close, which may change errno. The destructor does not run when a
    // constructor throws, so the descriptor is closed here.
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot get memory for the frames: " + why);
  }
}

FrameFile::~FrameFile() {
  if (fd_ >= 0) close(fd_);
}

FrameFile::FrameFile(FrameFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), filled_(other.filled_) {
  other.fd_ = -1;
}

void FrameFile::Fill(std::span<const std::uint8_t> bytes,
                     const std::array<std::uint8_t, 8>& colour_bytes) {
  if (filled_) throw std::logic_error("a frame's file is filled once");
  filled_ = true;
  if (bytes.size() > size_) throw std::runtime_error("a frame is larger than its memory");
  constexpr std::size_t kPage = 4096;
  std::uint64_t colour = 0;
  std::memcpy(&colour, colour_bytes.data(), sizeof colour);
  // The mask restarts at each page, which keeps it in step because 4096 is a multiple of 8.
  auto black = [&](std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (; at + 8 <= end; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & colour) != 0) return false;
    }
    for (; at < end; ++at) {
      if ((bytes[at] & colour_bytes[(at - begin) % 8]) != 0) return false;
    }
    return true;
  };
  // Runs of pages that are not black, each in one write.
  std::size_t run = 0;
  // run is where the bytes not yet written or skipped begin. With five full pages and page 2
  // black, 8192 bytes go to offset 0, run becomes 12288, and the last write puts 8192 bytes there.
  for (std::size_t page = 0; page < bytes.size(); page += kPage) {
    const std::size_t end = std::min(page + kPage, bytes.size());
    if (black(page, end)) {
      if (run < page) desktop::WriteFrameBytes(fd_, bytes.subspan(run, page - run), run);
      run = end;
    }
  }
  if (run < bytes.size()) desktop::WriteFrameBytes(fd_, bytes.subspan(run), run);
}

int FrameFile::DuplicateFd() const {
  return fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

}  // namespace orvinade::x11
