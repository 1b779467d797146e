// Xvfb on a free display: -displayfd lets the server pick the number and say when it accepts
// connections, so there is no race with other servers on the machine.
#include "x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace orvinade::e2e {
namespace {

int g_error_count = 0;

int CountError(Display*, XErrorEvent*) {
  ++g_error_count;
  return 0;
}

// Reads the display number Xvfb writes once it is ready; empty on timeout or early exit.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

XServer::XServer(const XServerOptions& options) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  try {
    xvfb_.emplace(ChildProcess::Options{
        .argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                 std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x" +
                     std::to_string(options.depth),
                 "-nolisten", "tcp", "-noreset"},
        .env = {},
        .capture_stderr = true,
        .inherit_fd = ready[1]});
  } catch (...) {
    close(ready[0]);
    close(ready[1]);
    throw;
  }
  close(ready[1]);
  // A machine busy with other work can take many seconds to start a server.
  const std::string number = ReadDisplayNumber(ready[0], std::chrono::seconds(60));
  close(ready[0]);
  if (number.empty()) {
    throw std::runtime_error("Xvfb did not report a display: " + xvfb_->Stderr());
  }
  display_name_ = ":" + number;
  // The server said it is ready; a few retries cover a slow first accept.
  for (int attempt = 0; attempt < 100 && display_ == nullptr; ++attempt) {
    display_ = XOpenDisplay(display_name_.c_str());
    if (display_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (display_ == nullptr) throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
  if (DefaultDepth(display_, DefaultScreen(display_)) != options.depth) {
    throw std::runtime_error("Xvfb did not give a screen of depth " +
                             std::to_string(options.depth));
  }
  if (options.window_manager) StartWindowManager();
}

void XServer::StartWindowManager() {
  window_manager_.emplace(ChildProcess::Options{
      .argv = {"openbox", "--sm-disable"}, .env = ClientEnv(), .capture_stderr = true});
  // A window manager that has taken over names its check window on the root; until then a
  // window could be mapped unmanaged.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool present = XGetWindowProperty(display_, root(), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &count, &after, &data) == Success &&
                         count == 1;
    if (data != nullptr) XFree(data);
    if (present) return AwaitManagement(deadline);
    if (!window_manager_->Running()) {
      throw std::runtime_error("openbox ended at start: " + window_manager_->Stderr());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("openbox did not take over the screen");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void XServer::AwaitManagement(std::chrono::steady_clock::time_point deadline) {
  // openbox names its check window before it takes in the windows already there; one whose map
  // request is still queued then is managed as if it were shown already, and that request is
  // dropped: it never shows. A window of the test's own, managed and shown, proves that pass
  // over; one lost in it is given up and another one tried.
  const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
  const auto shown = [&](Window probe) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, probe, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = XGetWindowProperty(display_, probe, wm_state, 0, 1, False, wm_state, &type,
                                            &format, &count, &after, &data) == Success &&
                         count == 1;
    if (data != nullptr) XFree(data);
    return managed;
  };
  for (;;) {
    const Window probe = XCreateSimpleWindow(display_, root(), 0, 0, 16, 16, 0, 0, 0);
    XMapWindow(display_, probe);
    XFlush(display_);
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < given_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      managed = shown(probe);
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    if (managed) return;
    if (!window_manager_->Running()) {
      throw std::runtime_error("openbox ended at start: " + window_manager_->Stderr());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("openbox manages no window");
    }
  }
}

XServer::~XServer() {
  // Closing after the server is gone would end the test process in Xlib's I/O error handler.
  if (display_ != nullptr) XCloseDisplay(display_);
  window_manager_.reset();
  // A terminated server removes its socket and lock file; a killed one would leave them.
  if (xvfb_) xvfb_->Terminate(std::chrono::seconds(3));
  xvfb_.reset();
}

EnvChanges XServer::ClientEnv() const {
  return {
      {"DISPLAY", display_name_}, {"WAYLAND_DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}};
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  XSync(display_, False);
  g_error_count = 0;
  previous_ = XSetErrorHandler(CountError);
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previous_);
}

bool XErrorTrap::Ok() {
  XSync(display_, False);
  return g_error_count == 0;
}

}  // namespace orvinade::e2e
