// Start-up: the window Form1 on Wayland where WAYLAND_DISPLAY names a compositor that can show it,
// otherwise on X11 through DISPLAY, paced by the steady clock. The toolkit builds and shows the
// window and delivers its activation, which runs the animation for the rest of the process; the
// process ends only through the quit action or the fatal error report. Where neither display can
// be had, one line says why for both.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "desktop/decode_workers.hpp"
#include "desktop/fatal_report.hpp"
#include "desktop/startup_phases.hpp"
#include "playback/pass_clock.hpp"
#include "wayland/wayland_toolkit.hpp"
#include "window/viewer_window.hpp"
#include "x11/x11_toolkit.hpp"

namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0;
}

[[noreturn]] void RunOn(orvinade::desktop::DesktopToolkit& toolkit) {
  orvinade::desktop::StartupPhaseEnded("connected");
  orvinade::SteadyPassClock pass_clock;
  orvinade::Form1 form(toolkit, pass_clock);
  toolkit.Run(form);
}

[[noreturn]] void Start() {
  std::string no_wayland;
  if (const auto wayland = orvinade::WaylandToolkit::Connect(no_wayland)) RunOn(*wayland);
  const std::string neither = "no display to show the window on: " + no_wayland + ", and ";
  if (!Set("DISPLAY")) {
    orvinade::desktop::ReportFatal(neither + "DISPLAY is not set, so there is no X display");
  }
  std::string no_x;
  if (const auto x11 = orvinade::X11Toolkit::Connect(no_x)) RunOn(*x11);
  // Where Wayland was asked for and failed, the X display's failure is told with it; on an X
  // desktop without WAYLAND_DISPLAY the X report stands alone.
  orvinade::desktop::ReportFatal(Set("WAYLAND_DISPLAY") ? neither + no_x : no_x);
}

}  // namespace

int main() {
  orvinade::desktop::StartupPhaseEnded("main");
  // The frames' files are the only files the viewer writes: past a file-size limit a write should
  // fail and say so, not end the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    orvinade::desktop::StartDecodeWorkers();
    Start();
  } catch (const std::bad_alloc&) {
    orvinade::desktop::ReportFatal("out of memory");
  } catch (const std::exception& e) {
    orvinade::desktop::ReportFatal(e.what());
  }
}
