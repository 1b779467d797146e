#include "desktop/decode_workers.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace orvinade::desktop {
namespace {

// The fewest workers that start before the display is reached.
constexpr unsigned kEarlyFrom = 3;

// Touched by the main thread alone.
std::unique_ptr<DecodePool> started_early;

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  // More cores than a cpu_set_t holds: then the machine's count is near enough.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// The main thread decodes too where the workers leave it a core of its own; beside as many
// workers as cores it would only take turns with them and with the display server.
bool MainThreadDecodes() {
  return UsableCores() > DecodeWorkers();
}

}  // namespace

unsigned DecodeWorkers() {
  return std::clamp(UsableCores(), 1u, 12u);
}

void StartDecodeWorkers() {
  // With few cores a worker woken from its wait is put on the main thread's core and keeps the
  // main thread off it for a time slice, which costs more than the start saves: there they start
  // with their jobs.
  const unsigned workers = DecodeWorkers();
  if (workers >= kEarlyFrom && !started_early) {
    started_early = std::make_unique<DecodePool>(workers, MainThreadDecodes());
  }
}

std::unique_ptr<DecodePool> TakeDecodeWorkers() {
  if (started_early) return std::move(started_early);
  return std::make_unique<DecodePool>(DecodeWorkers(), MainThreadDecodes());
}

}  // namespace orvinade::desktop
