#include "desktop/decode_workers.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace orvinade::desktop {
namespace {

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  // More cores than a cpu_set_t holds: then the machine's count is near enough.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

unsigned DecodeWorkers() {
  return std::clamp(UsableCores(), 1u, 12u);
}

}  // namespace orvinade::desktop
