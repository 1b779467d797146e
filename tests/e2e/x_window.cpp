// Plain Xlib queries on a top-level window, each under an error trap.
#include "x_window.hpp"

#include <X11/Xatom.h>

#include "x_server.hpp"

namespace orvinade::e2e {
namespace {

// Shift count and width of a colour mask of the visual, to scale a channel to 8 bits.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
};

Channel ChannelOf(unsigned long mask) {
  Channel c;
  if (mask == 0) return c;
  while ((mask & 1UL) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

std::uint8_t Scale(unsigned long pixel, const Channel& c) {
  if (c.max == 0) return 0;
  return static_cast<std::uint8_t>(((pixel >> c.shift) & c.max) * 255UL / c.max);
}

}  // namespace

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

std::optional<Capture> Grab(Display* display, Window window) {
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || !trap.Ok() ||
      attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr || !trap.Ok()) {
    if (image != nullptr) XDestroyImage(image);
    return std::nullopt;
  }
  Capture capture;
  capture.width = image->width;
  capture.height = image->height;
  capture.rgb.resize(static_cast<std::size_t>(capture.width) *
                     static_cast<std::size_t>(capture.height) * 3);
  const Channel red = ChannelOf(image->red_mask);
  const Channel green = ChannelOf(image->green_mask);
  const Channel blue = ChannelOf(image->blue_mask);
  const bool packed = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  std::uint8_t* out = capture.rgb.data();
  for (int y = 0; y < capture.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
    for (int x = 0; x < capture.width; ++x) {
      unsigned long pixel = 0;
      if (packed) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        pixel = static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
                static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
      } else {
        pixel = XGetPixel(image, x, y);
      }
      *out++ = Scale(pixel, red);
      *out++ = Scale(pixel, green);
      *out++ = Scale(pixel, blue);
    }
  }
  XDestroyImage(image);
  return capture;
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
  return trap.Ok();
}

}  // namespace orvinade::e2e
