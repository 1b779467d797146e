#include "x11/frame_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvinade::x11 {

FrameFile::FrameFile(std::size_t bytes) : size_(bytes) {
  fd_ = memfd_create("orvinade-frame", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot get memory for the frames: " + why);
  }
}

FrameFile::~FrameFile() {
  if (fd_ >= 0) close(fd_);
}

FrameFile::FrameFile(FrameFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

void FrameFile::Write(std::span<const std::uint8_t> bytes) const {
  if (bytes.size() > size_) throw std::runtime_error("a frame is larger than its memory");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full memory limit is the usual cause; a write of nothing would never end.
      const std::string why = n < 0 ? std::strerror(errno) : "nothing was written";
      throw std::runtime_error("cannot write a frame into shared memory: " + why);
    }
    done += static_cast<std::size_t>(n);
  }
}

int FrameFile::DuplicateFd() const {
  return fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

}  // namespace orvinade::x11
