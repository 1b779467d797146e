// The viewer in a forked child with a DISPLAY of the test's choosing: its stderr, how it ended and
// how long it took, and a kill when it runs past a limit. Test code only; the parent must hold no
// thread, and the child runs the X11 toolkit as the program does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvinade {
class X11Toolkit;
}

namespace orvinade::testing {

// The X11 toolkit on the display DISPLAY names, or the fatal report of why there is none: what
// the program does where WAYLAND_DISPLAY is not set.
std::unique_ptr<X11Toolkit> ConnectOrReport();

// The status a child ends with once its window has come up, unless its hooks say otherwise.
inline constexpr int kWindowCameUp = 3;

// What a child does besides opening the display, both optional.
struct ViewerChildHooks {
  std::function<void()> before_opening;  // in the child, with DISPLAY set
  // Once the window is shown: the status the child then ends with.
  std::function<int(X11Toolkit&)> on_activate;
};

struct ViewerEnd {
  bool exited = false;   // false: killed by a signal, or by the limit
  int code = 0;          // the exit status, or the signal
  bool overran = false;  // still running at the limit, and killed then
  std::string stderr_text;
  std::chrono::steady_clock::duration took{};
};

// `display` nullopt: DISPLAY unset. WAYLAND_DISPLAY is unset either way.
ViewerEnd RunViewerChild(const std::optional<std::string>& display,
                         std::chrono::seconds limit = std::chrono::seconds(30));
ViewerEnd RunViewerChild(const std::optional<std::string>& display, const ViewerChildHooks& hooks,
                         std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace orvinade::testing
