/*
 * Opens the X connection that DISPLAY names, picks the screen and turns connection failures into
 * XFailure texts. The constructor catches libxcb's stderr output only around xcb_connect, then
 * chooses the most specific reason it has: the server's own words, errno, or the text for XCB's
 * error code. Later, Flush and Sync both end in ThrowIfLost, because XCB keeps a broken connection
 * as a lasting error state and not as an exception. Protocol errors do not pass through there;
 * XErrorText only words them.
 */
#include "shell/x11/connection.hpp"
#include "shell/x11/xcb_owned.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvinade::x11 {
namespace {

// libxcb writes the server's reason for refusing a connection (a wrong cookie, say) straight to
// stderr, without a newline. The report must be one line, so that text is caught here and made
// part of it.
class StderrCapture {
 public:
  StderrCapture() {
    int fds[2];
    // Non-blocking matters at both ends: a message larger than the pipe fails to write instead of
    // hanging xcb_connect, and the read loop in Release cannot wait for more text.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
      close(fds[0]);
      close(fds[1]);
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      return;
    }
    // Descriptor 2 is now this object's only write end, so putting stderr back closes it and lets
    // the read reach end of file.
    close(fds[1]);
    read_end_ = fds[0];
  }
  ~StderrCapture() { Release(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and returns what was written to it meanwhile.
  std::string Release() {
    std::string text;
    // Also covers a failed setup and a second call, so the destructor does nothing after an
    // explicit Release.
    if (saved_ < 0) return text;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    char buffer[512];
    for (;;) {
      const ssize_t n = read(read_end_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(read_end_);
    read_end_ = -1;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

 private:
  int saved_ = -1;
  int read_end_ = -1;
};

std::string NoDisplayText() {
  std::string text =
      "no X display: DISPLAY is not set; the viewer needs an X display (on a Wayland desktop, "
      "XWayland)";
  // An empty WAYLAND_DISPLAY counts as unset, just as an empty DISPLAY does in the constructor.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != 0) {
    text += "; WAYLAND_DISPLAY is set, but this session offers no XWayland";
  }
  return text;
}

// Null for a request not listed; XErrorText then prints the bare number.
const char* RequestName(std::uint8_t major) {
  switch (major) {
    case XCB_CREATE_WINDOW:
      return "CreateWindow";
    case XCB_CHANGE_WINDOW_ATTRIBUTES:
      return "ChangeWindowAttributes";
    case XCB_MAP_WINDOW:
      return "MapWindow";
    case XCB_CHANGE_PROPERTY:
      return "ChangeProperty";
    case XCB_CREATE_PIXMAP:
      return "CreatePixmap";
    case XCB_CREATE_GC:
      return "CreateGC";
    case XCB_CLEAR_AREA:
      return "ClearArea";
    case XCB_COPY_AREA:
      return "CopyArea";
    case XCB_POLY_FILL_RECTANGLE:
      return "PolyFillRectangle";
    case XCB_PUT_IMAGE:
      return "PutImage";
    case XCB_CREATE_COLORMAP:
      return "CreateColormap";
    default:
      return nullptr;
  }
}

const char* ErrorName(std::uint8_t code) {
  static const char* const kNames[] = {
      nullptr,     "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
      "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
      "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
  // The index is the core protocol's error code. Code 0 and codes from 18 up, where extensions
  // have theirs, give null.
  return code < std::size(kNames) ? kNames[code] : nullptr;
}

}  // namespace

Connection::Connection() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) throw XFailure(NoDisplayText());
  display_name_ = display;

  int screen_number = 0;
  std::string refusal;
  int connect_errno = 0;
  {
    StderrCapture capture;
    // Cleared so that a non-zero value afterwards stems from the connection attempt and not from
    // earlier code.
    errno = 0;
    connection_ = xcb_connect(display, &screen_number);
    // Saved before Release, whose own system calls may overwrite errno.
    connect_errno = errno;
    refusal = capture.Release();
  }
  // xcb_connect does not return null on failure; it returns a connection object in an error state,
  // which has to be asked for.
  if (const int code = xcb_connection_has_error(connection_); code != 0) {
    std::string why;
    if (!refusal.empty()) {
      why = "the server refused the connection: " + refusal;
    } else if (code == XCB_CONN_ERROR && connect_errno != 0) {
      why = std::strerror(connect_errno);
    } else {
      why = ConnectionErrorText(code);
    }
    // A failed connection must be released too, and the destructor does not run when the
    // constructor throws.
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw XFailure("cannot open the X display \"" + display_name_ + "\": " + why);
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Screens are counted in the order of the setup data: with DISPLAY ":0.1", screen_number is 1
  // and the second root matches. If none matches, screen_ is tested for null below.
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screen_number) screen_ = it.data;
  }
  screen_number_ = screen_number;
  if (screen_ == nullptr) {
    throw XFailure("cannot open the X display \"" + display_name_ + "\": it has no screen " +
                   std::to_string(screen_number));
  }
}

Connection::~Connection() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

void Connection::ThrowIfLost() const {
  if (const int code = xcb_connection_has_error(connection_); code != 0) {
    throw XFailure("lost the connection to the X display \"" + display_name_ +
                   "\": " + ConnectionErrorText(code));
  }
}

void Connection::Flush() const {
  if (xcb_flush(connection_) <= 0) ThrowIfLost();
  ThrowIfLost();
}

// GetInputFocus serves only as a request that has a reply. The server handles one client's
// requests in order, so its answer shows that everything sent earlier has been processed. The
// connection is checked first, since a lost one also yields no reply.
void Connection::Sync() const {
  const XcbOwned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  ThrowIfLost();
  if (!reply) throw XFailure("the X server did not answer");
}

std::string ConnectionErrorText(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "the server closed the connection or the socket failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "an X extension the viewer needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "a request was longer than the server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "the display name cannot be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "passing a file descriptor failed";
    default:
      return "connection error " + std::to_string(code);
  }
}

// For example, error code 8 on major code 62 gives "X error BadMatch (8) on request 62
// (CopyArea)".
std::string XErrorText(const xcb_generic_error_t& error) {
  std::string text = "X error ";
  if (const char* name = ErrorName(error.error_code)) {
    text += std::string(name) + " (" + std::to_string(error.error_code) + ")";
  } else {
    text += std::to_string(error.error_code);
  }
  text += " on request " + std::to_string(error.major_code);
  if (const char* name = RequestName(error.major_code)) text += " (" + std::string(name) + ")";
  return text;
}

}  // namespace orvinade::x11
