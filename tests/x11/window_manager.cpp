/*
 * Runs a window manager in a forked child for one test, and each constructor returns only once
 * that child has hold of the screen. WindowManager execs openbox and maps throwaway windows until
 * one is framed; ForgetfulWindowManager runs a small event loop in the child and waits until the
 * root's redirect is taken. Both keep the child's pid, and their destructors end and reap it
 * through StopChild.
 */
#include "window_manager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvinade::testing {
namespace {

// Whether a window mapped now is put into a frame within a moment: a new probe window each time,
// for one mapped too early may stay unmanaged for good.
bool Manages(XReadback& x) {
  xcb_connection_t* c = x.connection();
  const xcb_window_t root = x.screen()->root;
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 8, 8, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, probe);
  bool framed = false;
  // At most 50 polls 10 ms apart, so a probe that stays unframed costs about half a second before
  // the caller maps a new one.
  for (int i = 0; i < 50 && !framed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
    // Framing reparents the window, so a parent other than the root means managed. A failed query
    // gives null and counts as not framed.
    framed = tree != nullptr && tree->parent != root;
    std::free(tree);
  }
  xcb_destroy_window(c, probe);
  x.Sync();
  return framed;
}

[[noreturn]] void ManageForgetfully(const std::string& display_name) {
  xcb_connection_t* c = xcb_connect(display_name.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) _exit(2);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The server grants this mask on a window to one client at a time. It turns other clients' map
  // requests into events for this child, and it is what the parent's constructor waits to see.
  const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);
  xcb_flush(c);
  std::vector<xcb_window_t> asked_once;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    // The top bit marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7F) == XCB_MAP_REQUEST) {
      const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
      if (std::find(asked_once.begin(), asked_once.end(), window) != asked_once.end()) {
        xcb_map_window(c, window);
        xcb_flush(c);
      } else {
        asked_once.push_back(window);
      }
    }
    std::free(event);
  }
  _exit(0);
}

// Runs `body` in a child that goes with the test process, however that ends.
template <typename Body>
pid_t StartChild(Body body) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call. One that died earlier
    // has been replaced as parent, so the pids differ and the child leaves at once.
    if (getppid() != parent) _exit(127);
    body();
    // Reached when the body returns, as after a failed execlp; otherwise the child would carry on
    // as a second copy of the test program.
    _exit(127);
  }
  return pid;
}

void StopChild(pid_t pid) {
  // To kill, 0 or a negative pid means a process group or every process it may signal, not one
  // child.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

WindowManager::WindowManager(const std::string& display_name) {
  pid_ = StartChild([&] {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("DISPLAY", display_name.c_str(), 1);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
  });
  // openbox names its check window on the root before it is done starting, and a window mapped
  // in between may never be managed; a probe window that it has put into a frame says it is.
  XReadback& x = connection_.emplace(display_name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Manages(x)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("openbox ended at start");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("openbox did not take over the screen");
    }
  }
}

ForgetfulWindowManager::ForgetfulWindowManager(const std::string& display_name) {
  pid_ = StartChild([&] { ManageForgetfully(display_name); });
  XReadback x(display_name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // all_event_masks joins what all clients selected on the root, so the child's redirect shows
    // up on this separate connection.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        x.connection(), xcb_get_window_attributes(x.connection(), x.screen()->root), nullptr);
    const bool redirected = attributes != nullptr && (attributes->all_event_masks &
                                                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(attributes);
    if (redirected) return;
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the window manager of the test did not take the root");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ForgetfulWindowManager::~ForgetfulWindowManager() {
  StopChild(pid_);
}

WindowManager::~WindowManager() {
  StopChild(pid_);
}

}  // namespace orvinade::testing
