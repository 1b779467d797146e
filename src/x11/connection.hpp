// The connection to the X server: opening it with a report that names the real cause, telling a
// lost connection, and the words for an X error.
#pragma once

#include <xcb/xcb.h>

#include <stdexcept>
#include <string>

#include "desktop/startup_deadline.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {

// A failure of the X connection or of a request on it; its text goes to the fatal report.
class XFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // Opens the display that DISPLAY names. Throws XFailure: without DISPLAY, that the viewer needs
  // an X display (XWayland on a Wayland desktop); otherwise which display failed and why: a
  // malformed name, no server there, a host that cannot be reached, a refusal with the server's
  // reason, a set-up the server closed (tried three times) or left unanswered until `deadline`.
  explicit Connection(desktop::StartupDeadline& deadline);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return connection_.get(); }
  xcb_screen_t* screen() const { return screen_; }
  int screen_number() const { return screen_number_; }

  // Throws XFailure naming the display when the connection is broken.
  void ThrowIfLost() const;

  // Throws XFailure: the display did not answer within the start-up's time limit.
  [[noreturn]] void ThrowUnanswered() const;

  // Sends what is buffered; throws XFailure when the connection is broken.
  void Flush() const;

  // Waits until the server has handled every request so far; throws XFailure when it cannot.
  void Sync() const;

  // The error a checked request without a reply met, or null when it had none. Throws XFailure when
  // the connection is broken, or when the server answered the request as if it had a reply, which
  // libxcb's own check would take for a bug of its own.
  XcbOwned<xcb_generic_error_t> Check(xcb_void_cookie_t cookie) const;

 private:
  XcbConnection connection_;
  xcb_screen_t* screen_ = nullptr;
  int screen_number_ = 0;
  std::string shown_name_;  // quoted, with its control characters escaped, for the messages
};

// What a broken connection's error code means.
std::string ConnectionErrorText(int code);

// "X error BadWindow (3) on request 62 (CopyArea)" and the like.
std::string XErrorText(const xcb_generic_error_t& error);

}  // namespace orvinade::x11
