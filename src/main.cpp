// Start-up: the window Form1 on Wayland where WAYLAND_DISPLAY names a compositor that can show it,
// otherwise on X11 through DISPLAY, paced by the steady clock. The toolkit builds and shows the
// window and delivers its activation, which runs the animation for the rest of the process; the
// process ends only through the quit action or the fatal error report.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "desktop/fatal_report.hpp"
#include "playback/pass_clock.hpp"
#include "wayland/wayland_toolkit.hpp"
#include "window/viewer_window.hpp"
#include "x11/x11_toolkit.hpp"

namespace {

[[noreturn]] void Start() {
  orvinade::SteadyPassClock pass_clock;
  std::string no_wayland;
  if (const auto wayland = orvinade::WaylandToolkit::Connect(no_wayland)) {
    orvinade::Form1 form(*wayland, pass_clock);
    wayland->Run(form);
  }
  const std::string neither = "no display to show the window on: " + no_wayland + ", and ";
  if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == 0) {
    orvinade::WaylandToolkit::ReportFatal(neither + "DISPLAY is not set, so there is no X display");
  }
  // Where Wayland was asked for and failed, an X display that fails too is reported with it; on an
  // X desktop without WAYLAND_DISPLAY the X report stands alone.
  const char* wayland_name = std::getenv("WAYLAND_DISPLAY");
  const bool wayland_asked = wayland_name != nullptr && *wayland_name != 0;
  orvinade::X11Toolkit toolkit(wayland_asked ? neither : std::string());
  orvinade::Form1 form(toolkit, pass_clock);
  toolkit.Run(form);
}

}  // namespace

int main() {
  // The frames' files are the only files the viewer writes: past a file-size limit a write should
  // fail and say so, not end the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    Start();
  } catch (const std::bad_alloc&) {
    orvinade::desktop::ReportFatal("out of memory");
  } catch (const std::exception& e) {
    orvinade::desktop::ReportFatal(e.what());
  }
}
