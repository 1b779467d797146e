// The window as the compositor knows it, whoever draws its caption and frame: the surface the
// toolkit attaches its buffers to, the first configure, and the close request. Its two kinds
// note what the compositor said and call no handler; neither draws the client area.
#pragma once

#include <memory>

#include "wayland/compositor.hpp"

namespace orvinade::wayland {

// The id of the desktop entry (orvinade.desktop), by which desktops match the window to its icon.
inline constexpr const char* kAppId = "orvinade";

class Toplevel {
 public:
  virtual ~Toplevel() = default;

  virtual wl_surface* surface() const = 0;
  // Waits for the compositor's first configure, which is acknowledged as it comes.
  virtual void AwaitConfigure(Compositor& compositor) = 0;
  virtual bool close_requested() const = 0;
  // Throws WaylandFailure when whoever draws the frame has given up; checked after each dispatch.
  virtual void ThrowIfFailed() const {}
};

// The window with the caption, the desktop entry's id and the fixed size: framed by the compositor
// where it offers xdg-decoration, otherwise by libdecor, so that a caption and a close box are
// always there.
std::unique_ptr<Toplevel> OpenToplevel(Compositor& compositor);

}  // namespace orvinade::wayland
