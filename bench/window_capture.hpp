// Reads a window's pixels over XCB, as the frame matcher takes them: through a shared memory
// segment where the server offers MIT-SHM, else through the socket. Reads only; it never draws,
// maps or changes a window, and it owns nothing but its segment.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "capture.hpp"

namespace orvinade::bench {

class WindowReader {
 public:
  // `connection` must outlive the reader.
  explicit WindowReader(xcb_connection_t* connection);
  ~WindowReader();
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;

  // The whole window as packed RGB; nullopt when it is gone or unmapped, or when its pixels are
  // not 32 bits with 8-bit channels, as on the benchmarks' Xvfb of depth 24. `arrived`, when
  // given, is set to the moment the pixels came back, before they are converted.
  std::optional<e2e::Capture> Read(xcb_window_t window,
                                   std::chrono::steady_clock::time_point* arrived = nullptr) const;

  bool shared() const { return segment_ != 0; }

 private:
  // The image's bytes, `stride` per row, or nullopt.
  std::optional<std::size_t> ReadShared(xcb_window_t window, std::uint16_t width,
                                        std::uint16_t height) const;

  xcb_connection_t* connection_;
  xcb_shm_seg_t segment_ = 0;
  std::uint8_t* memory_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace orvinade::bench
