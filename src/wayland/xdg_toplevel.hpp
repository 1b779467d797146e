// The window where the compositor draws its frame: the surface, its xdg_toplevel with the
// caption, the desktop entry's id and the fixed size, and the request for server-side
// decorations. Its listeners only note what the compositor said (configured, closed, who
// decorates); they call no handler. It owns those objects and draws nothing.
#pragma once

#include "wayland/compositor.hpp"
#include "wayland/toplevel.hpp"

namespace orvinade::wayland {

class XdgToplevel final : public Toplevel {
 public:
  // Makes the surface and its toplevel role and commits it without a buffer, as the protocol asks
  // before the first configure.
  explicit XdgToplevel(const Compositor& compositor);
  ~XdgToplevel() override;
  XdgToplevel(const XdgToplevel&) = delete;
  XdgToplevel& operator=(const XdgToplevel&) = delete;

  wl_surface* surface() const override { return surface_; }
  void AwaitConfigure(Compositor& compositor) override;
  bool close_requested() const override { return close_requested_; }

  bool configured() const { return configured_; }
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
