/*
 * Gets one anonymous shared file, maps it whole for reading and writing, and hands out duplicates
 * of its descriptor.
 */
#include "x11/frame_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvinade::x11 {

FrameMemory::FrameMemory(std::size_t bytes) : size_(bytes) {
  fd_ = memfd_create("orvinade-frames", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot get memory for the frames: " + why);
  }
  // MAP_SHARED lets whoever maps a duplicate descriptor see the writes made here. A size of 0
  // fails at this call and throws.
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) {
    const std::string why = std::strerror(errno);
    close(fd_);
    throw std::runtime_error("cannot map memory for the frames: " + why);
  }
  data_ = static_cast<std::uint8_t*>(data);
}

FrameMemory::~FrameMemory() {
  // Needs no checks: a constructed object has both the mapping and the descriptor, and it cannot
  // be copied.
  munmap(data_, size_);
  close(fd_);
}

int FrameMemory::DuplicateFd() const {
  return fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

}  // namespace orvinade::x11
