// Plain Xlib queries on a top-level window, each under an error trap.
#include "x_window.hpp"

#include <X11/Xatom.h>

#include <sstream>

#include "x_server.hpp"

namespace orvinade::e2e {

// Reads and steers windows over the caller's X connection, with an error trap alive for the length
// of each function, so that a window destroyed midway gives nullopt, None, false or a shorter list
// instead of ending the process. Errors can arrive later than the requests that cause them, which
// is why results are checked against trap.Ok() before they are believed. DescribeWindowTree builds
// on the rest: it hands each child of the root to DescribeWindow, which calls TextProperty and
// WindowPid under traps of their own.
std::vector<Window> ViewableTopLevels(Display* display) {
  XErrorTrap trap(display);
  std::vector<Window> found;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
      0) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A child may be destroyed after XQueryTree listed it; it is then skipped here, and trap.Ok()
    // is not asked, so one lost window does not discard the others.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      found.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<std::string> TextProperty(Display* display, Window window, const char* property) {
  XErrorTrap trap(display);
  const Atom atom = XInternAtom(display, property, False);
  XTextProperty text{};
  if (XGetTextProperty(display, window, &text, atom) == 0 || !trap.Ok()) return std::nullopt;
  // The caption is plain ASCII, which STRING, UTF8_STRING and COMPOUND_TEXT all carry as is.
  std::string value;
  // Format 8 makes nitems a byte count. A property that is set but empty, or of another format,
  // gives an empty string, which differs from the nullopt of one that is not set.
  if (text.value != nullptr && text.format == 8) {
    value.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  }
  if (text.value != nullptr) XFree(text.value);
  return value;
}

std::optional<WindowGeometry> Geometry(Display* display, Window window) {
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || !trap.Ok()) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give x and y relative to the parent, which is a frame once a window manager has
  // reparented the window, so the client area's corner (0, 0) is translated to the root instead.
  // Without borders, a client at (1, 20) inside a frame at (100, 50) comes out as (101, 70).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  if (!trap.Ok()) return std::nullopt;
  return WindowGeometry{x, y, attributes.width, attributes.height};
}

std::optional<XSizeHints> NormalHints(Display* display, Window window) {
  XErrorTrap trap(display);
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied) == 0 || !trap.Ok()) {
    return std::nullopt;
  }
  return hints;
}

std::optional<long> WindowPid(Display* display, Window window) {
  XErrorTrap trap(display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  std::optional<long> pid;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      trap.Ok() && data != nullptr && format == 32 && count == 1) {
    // Xlib hands format 32 data over as an array of long, even where long has 64 bits, so the
    // value is read as a long and not as a 32-bit integer.
    pid = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

Window FocusedWindow(Display* display) {
  XErrorTrap trap(display);
  Window focused = None;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  return trap.Ok() ? focused : None;
}

bool Focus(Display* display, Window window) {
  XErrorTrap trap(display);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  // Focusing a window that is not viewable is an error, and it shows only once the trap flushes.
  // Reading the focus back below then catches it having gone elsewhere.
  if (!trap.Ok()) return false;
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  return trap.Ok() && focused == window;
}

std::optional<std::pair<int, int>> PointerOnRoot(Display* display) {
  XErrorTrap trap(display);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x,
                    &win_y, &mask) == 0 ||
      !trap.Ok()) {
    return std::nullopt;
  }
  return std::pair{root_x, root_y};
}

namespace {

// One window's line of the tree, or nothing when it carries nothing to tell.
void DescribeWindow(Display* display, Window window, int depth, std::ostringstream& out) {
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || !trap.Ok()) return;
  const std::optional<std::string> name = TextProperty(display, window, "WM_NAME");
  const std::optional<long> pid = WindowPid(display, window);
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> state;
  if (XGetWindowProperty(display, window, wm_state, 0, 1, False, wm_state, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    state = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) XFree(data);
  const bool viewable = attributes.map_state == IsViewable;
  // An unmapped child of the root with no name, pid or WM_STATE gets no line, but its children are
  // still looked at below, so an indented line can appear without its parent's. At depth 1 the
  // caller has already chosen.
  if (depth > 0 || name || pid || state || viewable) {
    static const char* const kMapStates[] = {"unmapped", "unviewable", "viewable"};
    out << '\n'
        << std::string(static_cast<std::size_t>(2 * depth + 2), ' ') << "0x" << std::hex << window
        << std::dec << ' ' << kMapStates[attributes.map_state % 3] << ' ' << attributes.width << 'x'
        << attributes.height << '+' << attributes.x << '+' << attributes.y;
    if (attributes.override_redirect) out << " override-redirect";
    if (name) out << " \"" << *name << '"';
    if (pid) out << " pid " << *pid;
    if (state) out << " WM_STATE " << *state;
  }
  // The walk ends at the root's grandchildren, which is deep enough to reach a client placed
  // directly inside a window manager's frame.
  if (depth > 0) return;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &n) == 0) return;
  for (unsigned int i = 0; i < n; ++i) {
    if (TextProperty(display, children[i], "WM_NAME") || WindowPid(display, children[i])) {
      DescribeWindow(display, children[i], depth + 1, out);
    }
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

std::string DescribeWindowTree(Display* display) {
  std::ostringstream out;
  out << "windows on the root, bottom first:";
  XErrorTrap trap(display);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return out.str() + " none";
  }
  for (unsigned int i = 0; i < count; ++i) DescribeWindow(display, children[i], 0, out);
  if (children != nullptr) XFree(children);
  return out.str();
}

bool SendCloseRequest(Display* display, Window window) {
  XErrorTrap trap(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window, as from a WM.
  XSendEvent(display, window, False, NoEventMask, &event);
  // True means the server accepted the requests, not that the window closed: the client handles
  // the message in its own time and may ignore it.
  return trap.Ok();
}

}  // namespace orvinade::e2e
