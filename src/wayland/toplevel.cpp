#include "wayland/toplevel.hpp"

#include "wayland/libdecor_toplevel.hpp"
#include "wayland/xdg_toplevel.hpp"

namespace orvinade::wayland {

std::unique_ptr<Toplevel> OpenToplevel(Compositor& compositor) {
  // libdecor and its drawing plugin are loaded only where the compositor would not draw the frame.
  if (compositor.globals().decorations != nullptr) return std::make_unique<XdgToplevel>(compositor);
  return std::make_unique<LibdecorToplevel>(compositor);
}

}  // namespace orvinade::wayland
