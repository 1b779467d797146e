// The window as the compositor knows it, whoever draws its frame: framed by the compositor where
// it agrees through xdg-decoration, otherwise by libdecor. A surface keeps its role, so moving to
// libdecor means a new surface, which then shows the last frame shown.
#pragma once

#include <memory>

#include "wayland/compositor.hpp"

namespace orvinade::wayland {

// The id of the desktop entry (orvinade.desktop), by which desktops match the window to its icon.
inline constexpr const char* kAppId = "orvinade";

class XdgToplevel;
class LibdecorToplevel;

class Toplevel {
 public:
  // The window with the caption, the desktop entry's id and the fixed size, committed without a
  // buffer. Throws WaylandFailure when libdecor is needed and cannot start.
  explicit Toplevel(Compositor& compositor);
  ~Toplevel();
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  // The surface the frames go on: a new one once the window has moved to libdecor.
  wl_surface* surface() const;
  // Waits for the compositor's first configure, acknowledged as it comes. Where it says that the
  // client draws the frame, the window moves to libdecor first and waits for that configure.
  void AwaitConfigure();
  // Attaches `buffer`, damages the inner surface and commits; the buffer is kept for a new surface.
  void Show(wl_buffer* buffer);
  bool close_requested() const;
  // After each dispatch: moves the window to libdecor when the compositor has just said that the
  // client draws the frame.
  void Follow();

 private:
  void MoveToLibdecor();

  Compositor& compositor_;
  std::unique_ptr<XdgToplevel> xdg_;  // one of the two
  std::unique_ptr<LibdecorToplevel> libdecor_;
  wl_buffer* shown_ = nullptr;
};

}  // namespace orvinade::wayland
