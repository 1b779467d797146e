// The window where the compositor may draw its frame: the surface and its xdg_toplevel with the
// caption, app id and fixed size, asking for server-side decorations. Its listeners only note what
// the compositor said.
#pragma once

#include <cstdint>

#include "wayland/compositor.hpp"
#include "wayland/toplevel.hpp"

namespace orvinade::wayland {

class XdgToplevel {
 public:
  // Makes the surface and its toplevel role and commits it without a buffer, as the protocol asks
  // before the first configure.
  explicit XdgToplevel(const Compositor& compositor);
  ~XdgToplevel();
  XdgToplevel(const XdgToplevel&) = delete;
  XdgToplevel& operator=(const XdgToplevel&) = delete;

  wl_surface* surface() const { return surface_; }
  // Waits for the compositor's first configure, which is acknowledged as it comes.
  void AwaitConfigure(Compositor& compositor);
  bool close_requested() const { return close_requested_; }

  // Whether the compositor's last word on the decoration is that the client draws it.
  bool client_side() const { return mode_ == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE; }

  // For the listeners.
  void OnConfigure(xdg_surface* xdg, std::uint32_t serial);
  void OnClose() { close_requested_ = true; }
  void OnDecorationMode(std::uint32_t mode) { mode_ = mode; }

 private:
  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  bool configured_ = false;
  bool close_requested_ = false;
  std::uint32_t mode_ = 0;  // none said yet
};

}  // namespace orvinade::wayland
