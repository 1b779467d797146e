// The MIT-MAGIC-COOKIE-1 entry libXau finds for a display (XAUTHORITY, else ~/.Xauthority),
// looked up as libxcb looks it up.
#pragma once

#include <X11/Xauth.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

namespace orvinade::x11 {

class DisplayAuth {
 public:
  // `peer` is where the socket to `display` is connected.
  DisplayAuth(const sockaddr_storage& peer, int display);
  ~DisplayAuth();
  DisplayAuth(const DisplayAuth&) = delete;
  DisplayAuth& operator=(const DisplayAuth&) = delete;

  // What xcb_connect_to_fd sends; nullptr when there is no entry, and the set-up offers none.
  xcb_auth_info_t* info() { return entry_ != nullptr ? &info_ : nullptr; }

 private:
  Xauth* entry_ = nullptr;
  xcb_auth_info_t info_{};
};

}  // namespace orvinade::x11
