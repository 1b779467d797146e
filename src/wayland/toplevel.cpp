#include "wayland/toplevel.hpp"

#include <cstdint>
#include <limits>

#include "toolkit/window_layout.hpp"
#include "wayland/libdecor_toplevel.hpp"
#include "wayland/xdg_toplevel.hpp"

namespace orvinade::wayland {

Toplevel::Toplevel(Compositor& compositor) : compositor_(compositor) {
  // libdecor and its drawing plugin are loaded only where the compositor may draw the frame
  // itself; the answer comes with the first configure, so it costs no wait of its own.
  if (compositor.globals().decorations != nullptr) {
    xdg_ = std::make_unique<XdgToplevel>(compositor);
  } else {
    libdecor_ = std::make_unique<LibdecorToplevel>(compositor);
  }
}

Toplevel::~Toplevel() = default;

wl_surface* Toplevel::surface() const {
  return xdg_ ? xdg_->surface() : libdecor_->surface();
}

bool Toplevel::close_requested() const {
  return xdg_ ? xdg_->close_requested() : libdecor_->close_requested();
}

void Toplevel::AwaitConfigure() {
  if (libdecor_) {
    libdecor_->AwaitConfigure(compositor_);
    return;
  }
  // The decoration's mode comes before the first configure of the surface.
  xdg_->AwaitConfigure(compositor_);
  if (xdg_->client_side()) MoveToLibdecor();
}

void Toplevel::Show(wl_buffer* buffer) {
  shown_ = buffer;
  wl_surface* shown_on = surface();
  wl_surface_attach(shown_on, buffer, 0, 0);
  // Only the inner surface changes between frames; the edge is the same in every buffer.
  wl_surface_damage_buffer(shown_on, layout::kInnerLeft, layout::kInnerTop,
                           layout::kClientWidth - 2 * layout::kBorder,
                           layout::kClientHeight - layout::kBorder);
  wl_surface_commit(shown_on);
}

void Toplevel::Follow() {
  if (xdg_ && xdg_->client_side()) MoveToLibdecor();
}

void Toplevel::MoveToLibdecor() {
  // The old window goes first: two of them at once could be placed side by side.
  xdg_.reset();
  libdecor_ = std::make_unique<LibdecorToplevel>(compositor_);
  libdecor_->AwaitConfigure(compositor_);
  if (shown_ == nullptr) return;
  constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();
  wl_surface_attach(libdecor_->surface(), shown_, 0, 0);
  wl_surface_damage_buffer(libdecor_->surface(), 0, 0, kAll, kAll);
  wl_surface_commit(libdecor_->surface());
  compositor_.Flush();
}

}  // namespace orvinade::wayland
