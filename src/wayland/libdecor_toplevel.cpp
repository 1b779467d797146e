#include "wayland/libdecor_toplevel.hpp"

#include <libdecor.h>

#include <memory>
#include <string>

#include "desktop/fatal_report.hpp"
#include "desktop/outside_text.hpp"
#include "desktop/stderr_capture.hpp"
#include "toolkit/window_layout.hpp"
#include "wayland/caption_font.hpp"

namespace orvinade::wayland {
namespace {

// libdecor 0.1.1 frees its plugin right after it reports an error (and crashes there where the
// compositor lacks a global the plugin binds), and nothing of it can be used after: the report
// cannot wait for the dispatch to return.
void OnError(libdecor*, libdecor_error error, const char* message) {
  std::string what = error == LIBDECOR_ERROR_COMPOSITOR_INCOMPATIBLE
                         ? "libdecor cannot frame the window on this compositor"
                         : "libdecor refused the window's configuration";
  const std::string why = message != nullptr ? desktop::LastLine(message) : std::string();
  if (!why.empty()) what += ": " + desktop::EscapeControls(why);
  desktop::ReportFatal(what);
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

void LibdecorRelease::operator()(libdecor* context) const {
  libdecor_unref(context);
}

void LibdecorRelease::operator()(libdecor_frame* frame) const {
  libdecor_frame_unref(frame);
}

void LibdecorRelease::operator()(wl_surface* surface) const {
  wl_surface_destroy(surface);
}

LibdecorToplevel::LibdecorToplevel(Compositor& compositor) {
  // libdecor and its plugin write their complaints to stderr (a plugin that does not load, no
  // plugin at all); they are kept, and named where libdecor then gives up.
  desktop::StderrCapture capture;
  context_.reset(libdecor_new(compositor.display(), &kInterface));
  if (!context_) {
    Keep(capture.Release());
    throw WaylandFailure(WithWhatItSaid("libdecor cannot start on the Wayland compositor " +
                                        desktop::Quoted(compositor.name())));
  }
  // The plugin is loaded now, and has drawn nothing yet.
  FitCaptionFont(layout::kCaption, CaptionRoom(layout::kClientWidth));
  surface_.reset(wl_compositor_create_surface(compositor.globals().compositor));
  frame_.reset(libdecor_decorate(context_.get(), surface_.get(), &kFrameInterface, this));
  if (!frame_) {
    Keep(capture.Release());
    throw WaylandFailure(WithWhatItSaid("libdecor cannot frame the window"));
  }
  libdecor_frame_set_title(frame_.get(), std::string(layout::kCaption).c_str());
  libdecor_frame_set_app_id(frame_.get(), kAppId);
  // Minimum = maximum, and neither resizing nor full screen: the window keeps its one size.
  libdecor_frame_set_min_content_size(frame_.get(), layout::kClientWidth, layout::kClientHeight);
  libdecor_frame_set_max_content_size(frame_.get(), layout::kClientWidth, layout::kClientHeight);
  libdecor_frame_unset_capabilities(
      frame_.get(),
      static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
  libdecor_frame_map(frame_.get());
  compositor.Flush();
  Keep(capture.Release());
}

void LibdecorToplevel::AwaitConfigure(Compositor& compositor) {
  while (!configured_) {
    // The plugin loads its fonts and draws the frame for the first time in here.
    desktop::StderrCapture capture;
    compositor.Wait();
    Keep(capture.Release());
  }
}

void LibdecorToplevel::OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration) {
  // The size the compositor suggests is not taken: the window keeps its one size.
  const std::unique_ptr<libdecor_state, decltype(&libdecor_state_free)> state(
      libdecor_state_new(layout::kClientWidth, layout::kClientHeight), &libdecor_state_free);
  {
    desktop::StderrCapture capture;  // the plugin draws the frame again
    libdecor_frame_commit(frame, state.get(), configuration);
    Keep(capture.Release());
  }
  // After the first configure the frame's new look and the acknowledgement take effect with a
  // commit of the surface, which keeps its buffer: no pixel is drawn again.
  if (configured_) wl_surface_commit(surface_.get());
  configured_ = true;
}

void LibdecorToplevel::OnCommit() {
  wl_surface_commit(surface_.get());
}

void LibdecorToplevel::Keep(const std::string& written) {
  std::string line = desktop::LastLine(written);
  if (!line.empty()) said_ = std::move(line);
}

std::string LibdecorToplevel::WithWhatItSaid(const std::string& what) const {
  return said_.empty() ? what : what + " (libdecor: " + desktop::Quoted(said_) + ")";
}

}  // namespace orvinade::wayland
