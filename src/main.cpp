// Start-up: the window Form1 on the X11 toolkit, paced by the steady clock. The toolkit builds and
// shows the window and delivers its activation, which runs the animation for the rest of the
// process; the process ends only through the quit action or the fatal error report.
#include "playback/pass_clock.hpp"
#include "shell/viewer_window.hpp"
#include "shell/x11/x11_toolkit.hpp"

int main() {
  orvinade::X11Toolkit toolkit;
  orvinade::SteadyPassClock pass_clock;
  orvinade::Form1 form(toolkit, pass_clock);
  toolkit.Run(form);
}
