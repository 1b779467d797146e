// The stream socket to a display, opened as libxcb opens it (the abstract socket, then the socket
// file; TCP for a host), with the true cause when it cannot be opened.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>

#include "x11/display_address.hpp"

namespace orvinade::x11 {

// How long opening a display may take, the socket and the set-up together.
inline constexpr std::chrono::seconds kOpenTimeLimit{10};

struct OpenedSocket {
  int fd = -1;              // the caller owns it
  sockaddr_storage peer{};  // where it is connected, for the authorization lookup
  std::string failure;      // without a socket: why, as the end of one line
};

// Gives up when `deadline` passes before the socket is connected.
OpenedSocket OpenDisplaySocket(const DisplayAddress& address,
                               std::chrono::steady_clock::time_point deadline);

// The local socket file of a display, "/tmp/.X11-unix/X0" and the like.
std::string LocalSocketPath(int display);

}  // namespace orvinade::x11
