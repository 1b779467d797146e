// The window as the compositor knows it, whoever draws its frame: framed by the compositor where
// it agrees through xdg-decoration, otherwise by libdecor. A surface keeps its role, so moving to
// libdecor means a new surface, which then shows the last frame shown. The ticks' frames go to
// the compositor at most one per frame it asks for (wl_surface.frame), the newest each time.
#pragma once

#include <memory>

#include "wayland/compositor.hpp"
#include "wayland/frame_pacer.hpp"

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
  // A tick's frame. While a frame asked for is awaited it is only kept as the newest; otherwise,
  // and when the compositor asks for the next frame, the newest is attached, the inner surface
  // damaged and committed with a request for the next frame. The buffer is kept for a new surface.
  void Show(wl_buffer* buffer);
  // Attaches `buffer`, damages the inner surface and commits now, whatever frame is awaited.
  void ShowAtOnce(wl_buffer* buffer);
  bool close_requested() const;
  // For the frame request's listener: the compositor asks for the next frame.
  void OnFrameDone();
  // After each dispatch: moves the window to libdecor when the compositor has just said that the
  // client draws the frame.
  void Follow();

 private:
  void MoveToLibdecor();
  // Attaches, damages the inner surface and commits; with `paced`, asks for the next frame.
  void Commit(wl_buffer* buffer, bool paced);
  void DropFrameRequest();

  Compositor& compositor_;
  std::unique_ptr<XdgToplevel> xdg_;  // one of the two
  std::unique_ptr<LibdecorToplevel> libdecor_;
  FramePacer<wl_buffer*> pacer_;
  wl_callback* frame_request_ = nullptr;  // while a frame is awaited
};

}  // namespace orvinade::wayland
