// What the tests read from and send to a top-level window through their own X connection: its
// name, size and size hints, the keyboard focus and the close request. Every call
// survives the window vanishing under it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvinade::e2e {

struct WindowGeometry {
  int x = 0;  // position of the client area on the root window
  int y = 0;
  int width = 0;
  int height = 0;
};

// Children of the root that are mapped and viewable, whoever made them.
std::vector<Window> ViewableTopLevels(Display* display);

// The bytes of a text property such as WM_NAME or _NET_WM_NAME; nullopt when it is not set.
std::optional<std::string> TextProperty(Display* display, Window window, const char* property);

std::optional<WindowGeometry> Geometry(Display* display, Window window);
std::optional<XSizeHints> NormalHints(Display* display, Window window);

// The process id the window's client put in _NET_WM_PID; nullopt when there is none.
std::optional<long> WindowPid(Display* display, Window window);

// Which window holds the keyboard focus now: a window, None or PointerRoot.
Window FocusedWindow(Display* display);

// Gives the window the keyboard focus and reports whether it holds it afterwards.
bool Focus(Display* display, Window window);

// Where the pointer is, in root coordinates.
std::optional<std::pair<int, int>> PointerOnRoot(Display* display);

// The root's children and theirs, each with its map state, name and _NET_WM_PID, those that carry
// neither and show nothing left out: what a failure message needs to tell where a window went.
std::string DescribeWindowTree(Display* display);

// What a window manager sends when the operator closes the window: a WM_DELETE_WINDOW message.
bool SendCloseRequest(Display* display, Window window);

}  // namespace orvinade::e2e
