// The window as the compositor knows it: the surface, its xdg_toplevel with the caption, the
// desktop entry's id and the fixed size, and the request for server-side decorations. Its
// listeners only note what the compositor said (configured, closed, who decorates); they call no
// handler. It owns those objects and draws nothing.
#pragma once

#include "wayland/compositor.hpp"

namespace orvinade::wayland {

// The id of the desktop entry (orvinade.desktop), by which desktops match the window to its icon.
inline constexpr const char* kAppId = "orvinade";

class Toplevel {
 public:
  // Makes the surface and its toplevel role and commits it without a buffer, as the protocol asks
  // before the first configure.
  explicit Toplevel(const Compositor& compositor);
  ~Toplevel();
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  wl_surface* surface() const { return surface_; }

  // Waits for the compositor's first configure, which the listener acknowledges.
  void AwaitConfigure(Compositor& compositor);

  bool configured() const { return configured_; }
  bool close_requested() const { return close_requested_; }
  // Whether the compositor said it draws the caption and frame itself.
  bool server_decorated() const { return server_decorated_; }

  // For the listeners.
  void OnConfigure(xdg_surface* xdg, std::uint32_t serial);
  void OnClose() { close_requested_ = true; }
  void OnDecorationMode(std::uint32_t mode);

 private:
  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  bool configured_ = false;
  bool close_requested_ = false;
  bool server_decorated_ = false;
};

}  // namespace orvinade::wayland
