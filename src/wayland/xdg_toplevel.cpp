#include "wayland/xdg_toplevel.hpp"

#include <string>

#include "toolkit/window_layout.hpp"

namespace orvinade::wayland {
namespace {

XdgToplevel& Of(void* data) {
  return *static_cast<XdgToplevel*>(data);
}

void OnSurfaceConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
  Of(data).OnConfigure(xdg, serial);
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// The size the compositor suggests is not taken: the window keeps its one size.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}

void OnToplevelClose(void* data, xdg_toplevel*) {
  Of(data).OnClose();
}

// Bound at version 2, the compositor sends neither bounds nor capabilities.
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

void OnDecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
  Of(data).OnDecorationMode(mode);
}

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationConfigure};

}  // namespace

XdgToplevel::XdgToplevel(const Compositor& compositor) {
  const Globals& g = compositor.globals();
  surface_ = wl_compositor_create_surface(g.compositor);
  xdg_surface_ = xdg_wm_base_get_xdg_surface(g.wm_base, surface_);
  xdg_surface_add_listener(xdg_surface_, &kSurfaceListener, this);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
  xdg_toplevel_set_title(toplevel_, std::string(layout::kCaption).c_str());
  xdg_toplevel_set_app_id(toplevel_, kAppId);
  // Minimum = maximum: the frame cannot be dragged to another size, and tiling compositors float
  // the window.
  xdg_toplevel_set_min_size(toplevel_, layout::kClientWidth, layout::kClientHeight);
  xdg_toplevel_set_max_size(toplevel_, layout::kClientWidth, layout::kClientHeight);
  if (g.decorations != nullptr) {
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(g.decorations, toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  wl_surface_commit(surface_);
}

XdgToplevel::~XdgToplevel() {
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdg_surface_);
  wl_surface_destroy(surface_);
}

void XdgToplevel::AwaitConfigure(Compositor& compositor) {
  while (!configured_) compositor.Wait();
}

void XdgToplevel::OnConfigure(xdg_surface* xdg, std::uint32_t serial) {
  xdg_surface_ack_configure(xdg, serial);
  // After the first, a configure takes effect with a commit, which keeps the buffer shown. It goes
  // now, not with the next frame, which may wait for a frame the compositor asks for; and sway
  // shows a new window only once the configure it sends in answer to the first buffer is committed.
  if (configured_) wl_surface_commit(surface_);
  configured_ = true;
}

}  // namespace orvinade::wayland
