/*
 * Opens the display that DISPLAY names: the name is parsed, then each try connects a new socket,
 * looks up the authorization for its peer and runs libxcb's handshake, until one is accepted or a
 * failure is thrown with its cause. The screen is then picked from the server's set-up data.
 * Afterwards Flush, Sync and Check go through ThrowIfLost, because libxcb records a broken
 * connection as a state to be asked for.
 */
#include "x11/connection.hpp"

#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "desktop/outside_text.hpp"
#include "x11/connection_setup.hpp"
#include "x11/display_address.hpp"
#include "x11/display_auth.hpp"
#include "x11/display_socket.hpp"
#include "x11/setup_reply.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {

using desktop::EscapeControls;
using desktop::Quoted;
namespace {

constexpr char kNoDisplayText[] =
    "no X display: DISPLAY is not set; the viewer needs an X display (on a Wayland desktop, "
    "XWayland)";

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

// The table is indexed by the core protocol's error code, so the order of the names matters: 3
// gives BadWindow and 17 BadImplementation. Code 0 and those from 18 up give null.
const char* ErrorName(std::uint8_t code) {
  static const char* const kNames[] = {
      nullptr,     "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
      "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
      "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
  return code < std::size(kNames) ? kNames[code] : nullptr;
}

[[noreturn]] void FailToOpen(const std::string& shown_name, const std::string& why) {
  throw XFailure("cannot open the X display " + shown_name + ": " + why);
}

// A set-up the server closed is tried again this often, after this wait: a server that resets
// when its last client leaves drops the clients still in their set-up, and takes new ones again
// a moment later.
constexpr int kSetUpRetries = 2;
constexpr std::chrono::milliseconds kSetUpRetryWait{150};

}  // namespace

Connection::Connection(desktop::StartupDeadline& deadline) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) throw XFailure(kNoDisplayText);
  shown_name_ = Quoted(display);

  const ParsedDisplay parsed = ParseDisplayName(display);
  if (!parsed.address) FailToOpen(shown_name_, parsed.problem);
  const DisplayAddress& address = *parsed.address;
  const std::string limit = std::to_string(desktop::kStartupTimeLimit.count()) + " s";
  // Only a closed set-up with a retry left comes round again; the other outcomes fill connection_
  // or throw. With two retries, tries 1 and 2 may be followed by another, and try 3 throws.
  for (int attempt = 1; !connection_; ++attempt) {
    // SetUpConnection takes the socket over whatever its outcome, so each try needs a new one.
    OpenedSocket socket = OpenDisplaySocket(address, deadline.end());
    if (socket.fd < 0) {
      FailToOpen(shown_name_,
                 attempt == 1 ? socket.failure
                              : "the X server closed the connection during the set-up, and then " +
                                    socket.failure);
    }
    // The peer is the address really connected to, which is TCP when a local name fell back to
    // localhost. auth must live through the handshake, since info() points into it.
    DisplayAuth auth(socket.peer, address.display);
    SetUpResult set_up = SetUpConnection(socket.fd, auth.info(), deadline);
    switch (set_up.outcome) {
      case SetUpResult::Outcome::kAccepted:
        // Nothing reads the reply's lists before they are known to end within it.
        if (const auto problem = SetUpReplyProblem(*xcb_get_setup(set_up.connection.get()))) {
          FailToOpen(shown_name_, "the X server's set-up reply is malformed: " + *problem);
        }
        connection_ = std::move(set_up.connection);
        break;
      case SetUpResult::Outcome::kRefused:
        FailToOpen(shown_name_,
                   set_up.reason.empty()
                       ? "the X server refused the connection and gave no reason"
                       : "the X server refused the connection: " + EscapeControls(set_up.reason));
        break;
      case SetUpResult::Outcome::kTimedOut:
        FailToOpen(
            shown_name_,
            "the X server took the connection but did not answer its set-up within " + limit);
        break;
      case SetUpResult::Outcome::kClosed:
        // A retry is made only if its wait would end before the deadline. The break leaves the
        // switch alone, so the loop runs on with connection_ still null.
        if (attempt <= kSetUpRetries &&
            std::chrono::steady_clock::now() + kSetUpRetryWait < deadline.end()) {
          std::this_thread::sleep_for(kSetUpRetryWait);
          break;
        }
        FailToOpen(shown_name_,
                   "the X server closed the connection during the set-up" +
                       (attempt > 1 ? ", on each of " + std::to_string(attempt) + " tries"
                                    : std::string()) +
                       " (perhaps it was resetting)");
        break;
      case SetUpResult::Outcome::kFailed:
        FailToOpen(shown_name_, set_up.reason);
        break;
    }
  }
  const int screen_number = address.screen;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
  // Screens vary in length in the set-up data, so they are stepped through, not indexed. Screen 1
  // of a display with one screen matches nothing and leaves screen_ null. The pointer found lies
  // in data that connection_ owns.
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screen_number) screen_ = it.data;
  }
  screen_number_ = screen_number;
  if (screen_ == nullptr) {
    FailToOpen(shown_name_, "it has no screen " + std::to_string(screen_number));
  }
}

void Connection::ThrowIfLost() const {
  if (const int code = xcb_connection_has_error(connection_.get()); code != 0) {
    throw XFailure("lost the connection to the X display " + shown_name_ + ": " +
                   ConnectionErrorText(code));
  }
}

void Connection::ThrowUnanswered() const {
  throw XFailure("the X display " + shown_name_ + " did not answer within " +
                 std::to_string(desktop::kStartupTimeLimit.count()) + " s");
}

void Connection::Flush() const {
  // xcb_flush tells only that it failed; the recorded error code gives the cause. The second check
  // covers a connection marked broken although the flush reported success.
  if (xcb_flush(connection_.get()) <= 0) ThrowIfLost();
  ThrowIfLost();
}

void Connection::Sync() const {
  xcb_connection_t* c = connection_.get();
  // The server handles one client's requests in order, so the reply to this small one shows that
  // the earlier ones are done. Their errors are not reported here.
  const XcbOwned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  ThrowIfLost();
  if (!reply) throw XFailure("the X server did not answer");
}

// The cookie must come from a _checked request: the error of an unchecked one goes to the event
// queue, and null would come back here as if it had succeeded.
XcbOwned<xcb_generic_error_t> Connection::Check(xcb_void_cookie_t cookie) const {
  xcb_connection_t* c = connection_.get();
  // A request with a reply behind it: once its answer is in, the checked one has had its error,
  // if any, and nothing else is waited for.
  const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(c);
  xcb_generic_error_t* raw_error = nullptr;
  const XcbOwned<void> reply(xcb_wait_for_reply(c, cookie.sequence, &raw_error));
  XcbOwned<xcb_generic_error_t> error(raw_error);
  // Collected though its content is unused, or libxcb would keep the reply waiting.
  const XcbOwned<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, after, nullptr));
  // On a broken connection the error can be null too, and returning it would pass for success.
  ThrowIfLost();
  if (reply) {
    throw XFailure("the X server of the display " + shown_name_ +
                   " answered a request that has no answer");
  }
  return error;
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

// The numbers are always printed, the names only where known: error 8 on request 72 gives "X error
// BadMatch (8) on request 72 (PutImage)", while request 130 would stand without a name.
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
