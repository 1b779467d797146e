#include "desktop/frame_write.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvinade::desktop {

void WriteFrameBytes(int fd, std::span<const std::uint8_t> bytes, std::size_t offset) {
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

}  // namespace orvinade::desktop
