#include "desktop/process_limits.hpp"

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace orvinade::desktop {
namespace {

constexpr rlim_t kMostCounted = 4096;
constexpr std::size_t kKeptFree = 2;

}  // namespace

std::size_t FreeDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) limit.rlim_cur = kMostCounted * 2;
  // One poll over every number below the limit tells the open ones from the rest at once: a
  // closed number comes back as POLLNVAL.
  std::vector<pollfd> fds(static_cast<std::size_t>(std::min(limit.rlim_cur, kMostCounted)));
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {static_cast<int>(i), 0, 0};
  if (poll(fds.data(), fds.size(), 0) < 0) return 0;
  const auto open = static_cast<rlim_t>(std::count_if(
      fds.begin(), fds.end(), [](const pollfd& p) { return (p.revents & POLLNVAL) == 0; }));
  return static_cast<std::size_t>(limit.rlim_cur - open);
}

std::size_t FrameFilesAtOnce() {
  const std::size_t free = FreeDescriptors();
  return free > kKeptFree ? free - kKeptFree : 0;
}

std::optional<std::uint64_t> FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace orvinade::desktop
