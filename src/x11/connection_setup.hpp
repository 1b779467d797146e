// libxcb's handshake on a socket already open, cut short at the start-up's deadline, with what the
// server said when it refused.
#pragma once

#include <xcb/xcb.h>

#include <string>

#include "desktop/startup_deadline.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {

struct SetUpResult {
  enum class Outcome {
    kAccepted,  // `connection` is the caller's
    kRefused,   // `reason` holds the server's words as they came
    kClosed,    // the server closed the connection before it answered
    kTimedOut,  // no answer by the deadline
    kFailed,    // anything else; `reason` says what
  };
  Outcome outcome = Outcome::kFailed;
  XcbConnection connection;
  std::string reason;
};

// Takes `fd` over in any case; `auth` may be nullptr.
SetUpResult SetUpConnection(int fd, xcb_auth_info_t* auth, desktop::StartupDeadline& deadline);

}  // namespace orvinade::x11
