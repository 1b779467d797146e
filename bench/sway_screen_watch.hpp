// Reads a wlroots compositor's screen back through wlr-screencopy, for the benchmarks: one
// region of the output copied into a shared-memory buffer of this client's, with the time the
// compositor presented the output frame it came from. It owns its connection and buffer; it never
// maps a window or sends input.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture.hpp"

namespace orvinade::bench {

struct PresentedShot {
  e2e::Capture capture;
  std::chrono::steady_clock::time_point presented;  // of the output frame the copy is from
};

class SwayScreenWatch {
 public:
  // Connects to the compositor `socket` names in `runtime_dir`; throws std::runtime_error when
  // it offers no screencopy or no output.
  SwayScreenWatch(const std::string& runtime_dir, const std::string& socket);
  ~SwayScreenWatch();
  SwayScreenWatch(const SwayScreenWatch&) = delete;
  SwayScreenWatch& operator=(const SwayScreenWatch&) = delete;

  // The region's pixels as of the next output frame; nothing when the compositor could not copy.
  std::optional<PresentedShot> Copy(int x, int y, int width, int height);

  // For the listeners.
  struct Frame;

 private:
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_output* output_ = nullptr;
  wl_proxy* manager_ = nullptr;
  int fd_ = -1;
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  wl_shm_pool* pool_ = nullptr;
};

}  // namespace orvinade::bench
