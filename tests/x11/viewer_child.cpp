/*
 * Forks a child that opens the X11 toolkit on a chosen display, while the parent gathers its
 * stderr through a pipe until end of file or the time limit, then reaps it and reports how it
 * ended. The child leaves with an agreed status once its window is active.
 */
#include "viewer_child.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "desktop/fatal_report.hpp"

#include "recording_events.hpp"
#include "x11/x11_toolkit.hpp"

namespace orvinade::testing {

std::unique_ptr<X11Toolkit> ConnectOrReport() {
  std::string why;
  std::unique_ptr<X11Toolkit> toolkit = X11Toolkit::Connect(why);
  if (!toolkit) desktop::ReportFatal(why);
  return toolkit;
}

ViewerEnd RunViewerChild(const std::optional<std::string>& display, std::chrono::seconds limit) {
  return RunViewerChild(display, ViewerChildHooks{}, limit);
}

ViewerEnd RunViewerChild(const std::optional<std::string>& display, const ViewerChildHooks& hooks,
                         std::chrono::seconds limit) {
  using Clock = std::chrono::steady_clock;
  int err[2];
  if (pipe(err) != 0) throw std::runtime_error("pipe failed");
  // Taken before the fork, so that the limit and `took` include the child's start.
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(err[0]);
    dup2(err[1], STDERR_FILENO);
    close(err[1]);
    if (display) {
      setenv("DISPLAY", display->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    unsetenv("WAYLAND_DISPLAY");
    if (hooks.before_opening) hooks.before_opening();
    RecordingEvents events;
    const std::unique_ptr<X11Toolkit> toolkit = ConnectOrReport();
    events.on_activate = [&] {
      // _exit skips the exit handlers and static destructors inherited from the test process.
      _exit(hooks.on_activate ? hooks.on_activate(*toolkit) : kWindowCameUp);
    };
    toolkit->Run(events);
  }
  // The parent must drop its own write end, or read would never report end of file.
  close(err[1]);
  ViewerEnd end;
  const Clock::time_point deadline = start + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      end.overran = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{err[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the child is gone, or has closed stderr
    end.stderr_text.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  end.took = Clock::now() - start;
  // A child killed at the limit gives exited false and code 9, SIGKILL.
  end.exited = WIFEXITED(status) && !end.overran;
  end.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  return end;
}

}  // namespace orvinade::testing
