#include "wayland/toplevel.hpp"

#include <cstdint>
#include <limits>

#include "toolkit/window_layout.hpp"
#include "wayland/libdecor_toplevel.hpp"
#include "wayland/xdg_toplevel.hpp"

namespace orvinade::wayland {
namespace {

void OnFrameRequestDone(void* data, wl_callback*, std::uint32_t) {
  static_cast<Toplevel*>(data)->OnFrameDone();
}

const wl_callback_listener kFrameRequestListener = {OnFrameRequestDone};

}  // namespace

Toplevel::Toplevel(Compositor& compositor) : compositor_(compositor) {
  // libdecor and its drawing plugin are loaded only where the compositor may draw the frame
  // itself; the answer comes with the first configure, so it costs no wait of its own.
  if (compositor.globals().decorations != nullptr) {
    xdg_ = std::make_unique<XdgToplevel>(compositor);
  } else {
    libdecor_ = std::make_unique<LibdecorToplevel>(compositor);
  }
}

Toplevel::~Toplevel() {
  DropFrameRequest();
}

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
  if (pacer_.Show(buffer)) Commit(buffer, true);
}

void Toplevel::ShowAtOnce(wl_buffer* buffer) {
  pacer_.SentAtOnce(buffer);
  Commit(buffer, false);
}

void Toplevel::OnFrameDone() {
  DropFrameRequest();
  // Read at the tick's pump; the pump sends the commit before it returns.
  if (wl_buffer* newest = pacer_.Done()) Commit(newest, true);
}

void Toplevel::Commit(wl_buffer* buffer, bool paced) {
  wl_surface* shown_on = surface();
  wl_surface_attach(shown_on, buffer, 0, 0);
  // Only the inner surface changes between frames; the edge is the same in every buffer.
  wl_surface_damage_buffer(shown_on, layout::kInnerLeft, layout::kInnerTop,
                           layout::kClientWidth - 2 * layout::kBorder,
                           layout::kClientHeight - layout::kBorder);
  if (paced) {
    frame_request_ = wl_surface_frame(shown_on);
    wl_callback_add_listener(frame_request_, &kFrameRequestListener, this);
  }
  wl_surface_commit(shown_on);
}

void Toplevel::DropFrameRequest() {
  if (frame_request_ == nullptr) return;
  wl_callback_destroy(frame_request_);
  frame_request_ = nullptr;
}

void Toplevel::Follow() {
  if (xdg_ && xdg_->client_side()) MoveToLibdecor();
}

void Toplevel::MoveToLibdecor() {
  // The old window goes first: two of them at once could be placed side by side.
  // The frame asked for on the old surface never comes: the new one shows the newest at once.
  DropFrameRequest();
  pacer_.Forget();
  xdg_.reset();
  libdecor_ = std::make_unique<LibdecorToplevel>(compositor_);
  libdecor_->AwaitConfigure(compositor_);
  wl_buffer* const newest = pacer_.newest();
  if (newest == nullptr) return;
  pacer_.SentAtOnce(newest);
  constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();
  wl_surface_attach(libdecor_->surface(), newest, 0, 0);
  wl_surface_damage_buffer(libdecor_->surface(), 0, 0, kAll, kAll);
  wl_surface_commit(libdecor_->surface());
  compositor_.Flush();
}

}  // namespace orvinade::wayland
