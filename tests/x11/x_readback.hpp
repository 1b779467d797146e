// Reading the viewer's window back from a private Xvfb over a connection of the test's own: the
// window's pixels as 8-bit colours truncated to the visual's channel widths, and its
// properties. Test code only.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/window_layout.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::testing {

class XReadback {
 public:
  explicit XReadback(const std::string& display_name);
  ~XReadback();
  XReadback(const XReadback&) = delete;
  XReadback& operator=(const XReadback&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  const x11::PixelFormat& format() const { return format_; }

  // The pixel values of a rectangle of `window`, row by row.
  std::vector<std::uint32_t> Pixels(xcb_window_t window, int width, int height);

  // A property's bytes, or nothing when the window has none of that name.
  std::optional<std::vector<std::uint8_t>> Property(xcb_window_t window, const char* name,
                                                    std::uint8_t* format = nullptr,
                                                    xcb_atom_t* type = nullptr);
  xcb_atom_t Atom(const char* name);

  // Returns once the server has handled every request of this connection.
  void Sync();

  // Fills a rectangle of `window` with one pixel value, from this connection.
  void Scribble(xcb_window_t window, std::uint32_t pixel);

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  x11::PixelFormat format_;
};

}  // namespace orvinade::testing
