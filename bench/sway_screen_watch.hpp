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
  // The same as of the next output frame with something new on it since this watch's last such
  // copy (the first one: at once), so that neither the compositor nor the watch works while the
  // screen stays as it is; nothing when no such frame came by `until`.
  std::optional<PresentedShot> CopyDamaged(int x, int y, int width, int height,
                                           std::chrono::steady_clock::time_point until);

  // For the listeners.
  struct Frame;

 private:
  std::optional<PresentedShot> Take(
      int x, int y, int width, int height,
      std::optional<std::chrono::steady_clock::time_point> damaged_until);
  // Reads and dispatches what came, waiting for it without end or until `until`: false when
  // nothing came by then.
  bool Dispatch(std::optional<std::chrono::steady_clock::time_point> until);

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
