#include "x11/display_socket.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "desktop/outside_text.hpp"

namespace orvinade::x11 {

using desktop::Quoted;
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLocalSocketBase[] = "/tmp/.X11-unix/X";

// The send timeout also bounds a blocking connect: a full listen queue, a host that does not
// answer. Set to zero (no limit) again once the socket is connected.
bool SetConnectTimeout(int fd, Clock::duration left) {
  const auto micros =
      std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(left).count(),
                             left > Clock::duration::zero() ? 1 : 0);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(micros / 1'000'000);
  limit.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// The outcome of one connect: the socket, or the errno it failed with.
struct Attempt {
  int fd = -1;
  int error = 0;
};

Attempt Connect(int family, int type, int protocol, const sockaddr* address, socklen_t length,
                Clock::time_point deadline) {
  const Clock::duration left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return {-1, ETIMEDOUT};
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return {-1, errno};
  if (family == AF_UNIX) {
    // As libxcb does: a send buffer large enough for the biggest requests in one go.
    int size = 0;
    socklen_t size_length = sizeof size;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &size_length) == 0 && size < 64 * 1024) {
      size = 64 * 1024;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
  } else {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  }
  if (!SetConnectTimeout(fd, left) || connect(fd, address, length) != 0 ||
      !SetConnectTimeout(fd, Clock::duration::zero())) {
    int error = errno;
    // A connect cut short by the timeout says "in progress" (TCP) or "try again" (local).
    if (error == EINPROGRESS || error == EAGAIN) error = ETIMEDOUT;
    close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

OpenedSocket Opened(int fd, const void* peer, std::size_t length) {
  OpenedSocket opened;
  opened.fd = fd;
  std::memcpy(&opened.peer, peer, std::min(length, sizeof opened.peer));
  return opened;
}

OpenedSocket Failed(std::string why) {
  OpenedSocket failed;
  failed.failure = std::move(why);
  return failed;
}

std::string TimeLimitText() {
  return std::to_string(kOpenTimeLimit.count()) + " s";
}

// The address of a local socket: the abstract name is the path behind a zero byte, the file's
// is the path itself. Each is made whole from zeros, so that neither keeps a byte of the other.
struct LocalAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

LocalAddress LocalSocketAddress(const std::string& path, bool abstract) {
  LocalAddress local;
  local.address.sun_family = AF_UNIX;
  const std::size_t start = abstract ? 1 : 0;
  // The base and the 11 characters an int may take, behind a zero byte or before one.
  static_assert(sizeof local.address.sun_path >= sizeof kLocalSocketBase + 11);
  std::memcpy(local.address.sun_path + start, path.data(), path.size());
  local.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size() +
                                        (abstract ? 0 : 1));
  return local;
}

// The abstract socket first, as libxcb: on to the file unless the abstract one timed out.
// libxcb stops at any failure but "nothing is there", where a sandbox that forbids abstract
// sockets may still let the file through.
std::optional<OpenedSocket> OpenLocal(int display, Clock::time_point deadline, int* error) {
  const std::string path = LocalSocketPath(display);
  Attempt attempt;
  for (const bool abstract : {true, false}) {
    const LocalAddress local = LocalSocketAddress(path, abstract);
    attempt = Connect(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&local.address),
                      local.length, deadline);
    if (attempt.fd >= 0) return Opened(attempt.fd, &local.address, local.length);
    if (attempt.error == ETIMEDOUT) break;
  }
  *error = attempt.error;
  return std::nullopt;
}

std::string LocalFailure(int display, int error) {
  const std::string path = LocalSocketPath(display);
  if (error == ENOENT || error == ECONNREFUSED) {
    return "no X server is running there (nothing listens at " + path + ")";
  }
  if (error == ETIMEDOUT) {
    return "the X server did not accept the connection at " + path + " within " + TimeLimitText();
  }
  return "cannot connect to " + path + ": " + std::strerror(error);
}

bool Unreachable(int error) {
  return error == ENETUNREACH || error == EHOSTUNREACH || error == EHOSTDOWN || error == ENETDOWN ||
         error == EADDRNOTAVAIL;
}

// Each address the host has, in the order the resolver gives them. Of the failures the one that
// says most is told: a refusal (something answered there), then a timeout, then unreachability.
OpenedSocket OpenTcp(const DisplayAddress& address, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICSERV | (address.ipv6_literal ? AI_NUMERICHOST : 0);
  hints.ai_family = address.ipv6_literal ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string port = std::to_string(address.TcpPort());
  const std::string host = Quoted(address.host);
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); code != 0) {
    switch (code) {
      case EAI_NONAME:
        return Failed("no host named " + host + " is known");
      case EAI_AGAIN:
        return Failed("the host name " + host + " cannot be looked up now (" + gai_strerror(code) +
                      ")");
      case EAI_SYSTEM:
        return Failed("cannot look up the host " + host + ": " + std::strerror(errno));
      default:
        return Failed("cannot look up the host " + host + ": " + gai_strerror(code));
    }
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);
  bool refused = false;
  bool timed_out = false;
  int unreachable = 0;
  int other = 0;
  for (const addrinfo* a = results.get(); a != nullptr; a = a->ai_next) {
    const Attempt attempt =
        Connect(a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen, deadline);
    if (attempt.fd >= 0) return Opened(attempt.fd, a->ai_addr, a->ai_addrlen);
    if (attempt.error == ECONNREFUSED) {
      refused = true;
    } else if (attempt.error == ETIMEDOUT) {
      timed_out = true;
    } else if (Unreachable(attempt.error)) {
      unreachable = attempt.error;
    } else {
      other = attempt.error;
    }
  }
  if (refused) {
    return Failed("no X server is running there (" + host + " refused a connection to port " +
                  port + ")");
  }
  if (timed_out) return Failed("the host " + host + " did not answer within " + TimeLimitText());
  if (unreachable != 0) {
    return Failed("the host " + host + " cannot be reached (" + std::strerror(unreachable) + ")");
  }
  return Failed("cannot connect to " + host + " port " + port + ": " + std::strerror(other));
}

}  // namespace

std::string LocalSocketPath(int display) {
  return kLocalSocketBase + std::to_string(display);
}

OpenedSocket OpenDisplaySocket(const DisplayAddress& address, Clock::time_point deadline) {
  if (address.tcp) return OpenTcp(address, deadline);
  int error = 0;
  if (std::optional<OpenedSocket> local = OpenLocal(address.display, deadline, &error)) {
    return *local;
  }
  if (address.tcp_fallback && error != ETIMEDOUT) {
    DisplayAddress localhost = address;
    localhost.tcp = true;
    localhost.host = "localhost";
    OpenedSocket opened = OpenTcp(localhost, deadline);
    if (opened.fd >= 0) return opened;
  }
  return Failed(LocalFailure(address.display, error));
}

}  // namespace orvinade::x11
