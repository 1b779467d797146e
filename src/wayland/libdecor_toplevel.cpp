#include "wayland/libdecor_toplevel.hpp"

#include <libdecor.h>

#include <string>

#include "toolkit/window_layout.hpp"
#include "wayland/caption_font.hpp"

namespace orvinade::wayland {
namespace {

// libdecor names no frame in its error callback; there is one window, so one place for its words.
std::string& LibdecorError() {
  static std::string text;
  return text;
}

void OnError(libdecor*, libdecor_error error, const char* message) {
  std::string& text = LibdecorError();
  if (!text.empty()) return;  // the first failure is the cause
  text = error == LIBDECOR_ERROR_COMPOSITOR_INCOMPATIBLE
             ? "libdecor cannot frame the window on this compositor"
             : "libdecor refused the window's configuration";
  if (message != nullptr && *message != 0) text += std::string(": ") + message;
}

// The reserved slots stay empty.
libdecor_interface MakeInterface() {
  libdecor_interface interface {};
  interface.error = OnError;
  return interface;
}
libdecor_interface kInterface = MakeInterface();

LibdecorToplevel& Of(void* data) {
  return *static_cast<LibdecorToplevel*>(data);
}

void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
  Of(data).OnConfigure(frame, configuration);
}

void OnFrameClose(libdecor_frame*, void* data) {
  Of(data).OnClose();
}

void OnFrameCommit(libdecor_frame*, void* data) {
  Of(data).OnCommit();
}

void OnDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface MakeFrameInterface() {
  libdecor_frame_interface interface {};
  interface.configure = OnFrameConfigure;
  interface.close = OnFrameClose;
  interface.commit = OnFrameCommit;
  interface.dismiss_popup = OnDismissPopup;
  return interface;
}
libdecor_frame_interface kFrameInterface = MakeFrameInterface();

}  // namespace

LibdecorToplevel::LibdecorToplevel(Compositor& compositor) {
  context_ = libdecor_new(compositor.display(), &kInterface);
  if (context_ == nullptr) {
    throw WaylandFailure("libdecor cannot start on the Wayland compositor \"" + compositor.name() +
                         "\", which draws no window frames itself");
  }
  // The plugin is loaded now, and has drawn nothing yet.
  FitCaptionFont(layout::kCaption, CaptionRoom(layout::kClientWidth));
  surface_ = wl_compositor_create_surface(compositor.globals().compositor);
  frame_ = libdecor_decorate(context_, surface_, &kFrameInterface, this);
  if (frame_ == nullptr) {
    throw WaylandFailure("libdecor cannot frame the window");
  }
  libdecor_frame_set_title(frame_, std::string(layout::kCaption).c_str());
  libdecor_frame_set_app_id(frame_, kAppId);
  // Minimum = maximum, and neither resizing nor full screen: the window keeps its one size.
  libdecor_frame_set_min_content_size(frame_, layout::kClientWidth, layout::kClientHeight);
  libdecor_frame_set_max_content_size(frame_, layout::kClientWidth, layout::kClientHeight);
  libdecor_frame_unset_capabilities(
      frame_,
      static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
  libdecor_frame_map(frame_);
  compositor.Flush();
}

LibdecorToplevel::~LibdecorToplevel() {
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (context_ != nullptr) libdecor_unref(context_);
}

void LibdecorToplevel::AwaitConfigure(Compositor& compositor) {
  while (!configured_) {
    compositor.Wait();
    ThrowIfFailed();
  }
}

void LibdecorToplevel::OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration) {
  // The size the compositor suggests is not taken: the window keeps its one size.
  libdecor_state* state = libdecor_state_new(layout::kClientWidth, layout::kClientHeight);
  libdecor_frame_commit(frame, state, configuration);
  libdecor_state_free(state);
  // After the first configure the frame's new look and the acknowledgement take effect with a
  // commit of the surface, which keeps its buffer: no pixel is drawn again.
  if (configured_) wl_surface_commit(surface_);
  configured_ = true;
}

void LibdecorToplevel::OnCommit() {
  wl_surface_commit(surface_);
}

void LibdecorToplevel::ThrowIfFailed() const {
  if (!LibdecorError().empty()) throw WaylandFailure(LibdecorError());
}

}  // namespace orvinade::wayland
