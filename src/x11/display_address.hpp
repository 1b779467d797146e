// Where a display name ("[protocol/][host]:display[.screen]") points, read as libxcb reads it,
// with what is wrong with one that points nowhere. Parses only.
#pragma once

#include <optional>
#include <string>

namespace orvinade::x11 {

// The first TCP port of the X displays: display N listens on 6000 + N.
inline constexpr int kFirstXTcpPort = 6000;

struct DisplayAddress {
  bool tcp = false;  // false: the local socket of `display`
  // A local display named without host or protocol (":N"): libxcb tries TCP to localhost when
  // there is no local socket, and so does the viewer.
  bool tcp_fallback = false;
  std::string host;           // for TCP, as it is looked up; "localhost" for an empty host
  bool ipv6_literal = false;  // the host was an address in brackets
  int display = 0;
  int screen = 0;

  int TcpPort() const { return kFirstXTcpPort + display; }
  bool operator==(const DisplayAddress&) const = default;
};

struct ParsedDisplay {
  std::optional<DisplayAddress> address;
  std::string problem;  // without an address: why the name is malformed
};

ParsedDisplay ParseDisplayName(const std::string& name);

}  // namespace orvinade::x11
