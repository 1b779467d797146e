// The window where the compositor draws no frame: libdecor makes the xdg_toplevel and its plugin
// draws the caption, the close box and the edges on surfaces beside ours. Its callbacks only note
// what came, but end the program with libdecor's reason when it fails, since it cannot be used
// after; what libdecor writes to stderr is kept, never shown.
#pragma once

#include <memory>
#include <string>

#include "wayland/compositor.hpp"
#include "wayland/toplevel.hpp"

struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;

namespace orvinade::wayland {

// Gives back what the window holds, each thing its own way.
struct LibdecorRelease {
  void operator()(libdecor* context) const;
  void operator()(libdecor_frame* frame) const;
  void operator()(wl_surface* surface) const;
};

class LibdecorToplevel {
 public:
  // Loads libdecor's plugin, decorates a new surface with the caption, the desktop entry's id
  // and the fixed size, and maps the frame. Throws WaylandFailure when libdecor cannot start.
  explicit LibdecorToplevel(Compositor& compositor);
  LibdecorToplevel(const LibdecorToplevel&) = delete;
  LibdecorToplevel& operator=(const LibdecorToplevel&) = delete;

  wl_surface* surface() const { return surface_.get(); }
  // Waits for the first configure, which is acknowledged as it comes.
  void AwaitConfigure(Compositor& compositor);
  bool close_requested() const { return close_requested_; }

  // For the callbacks.
  void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration);
  void OnClose() { close_requested_ = true; }
  void OnCommit();

 private:
  // Keeps the last line of what libdecor wrote to stderr, the cause where it then gives up.
  void Keep(const std::string& written);
  std::string WithWhatItSaid(const std::string& what) const;

  // In this order, so that the frame goes first and the context last.
  std::unique_ptr<libdecor, LibdecorRelease> context_;
  std::unique_ptr<wl_surface, LibdecorRelease> surface_;
  std::unique_ptr<libdecor_frame, LibdecorRelease> frame_;
  bool configured_ = false;
  bool close_requested_ = false;
  std::string said_;
};

}  // namespace orvinade::wayland
