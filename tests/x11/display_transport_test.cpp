// The display reached wherever libxcb reaches it: the abstract socket, the socket file (from
// another network namespace too), TCP by name and by IPv4 and IPv6 address, with a screen number.
// Each case runs the X11 toolkit in a forked child against a real Xvfb that listens only where the
// case says and lets in only the holders of its cookie. The viewer's authority file holds that
// cookie under the one entry libxcb would pick for the address, and a wrong cookie under each
// entry a wrong lookup would pick.
#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "private_xvfb.hpp"
#include "viewer_child.hpp"
#include "x11/x11_toolkit.hpp"
#include "x_readback.hpp"

namespace orvinade::testing {
namespace {

// Where the viewer's authority file holds the server's cookie.
enum class Cookie {
  kLocal,      // the machine's own name: local sockets and the loopback addresses
  kInternet,   // the IPv4 address 127.0.0.2
  kInternet6,  // this machine's own IPv6 address, not the loopback
};

// What a case needs of the machine besides Xvfb.
enum class Needs {
  kNothing,
  kOwnNetwork,    // the viewer moves into a network namespace of its own (root may)
  kIpv6Loopback,  // ::1
  kIpv6Address,   // an IPv6 address of this machine other than ::1, written "{v6}"
};

struct TransportCase {
  const char* name;
  XvfbListening listening;  // the only places the server takes connections
  const char* display;      // "{n}" stands for the server's number, "{v6}" for the address
  Cookie cookie = Cookie::kLocal;
  Needs needs = Needs::kNothing;
  int screens = 1;
  int screen = 0;         // the screen the window must be on
  const char* line = "";  // empty: the window comes up; else the one line the child ends with
};

void PrintTo(const TransportCase& c, std::ostream* out) {
  *out << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<TransportCase>& param) {
  return param.param.name;
}

constexpr XvfbListening kAbstractOnly{.abstract_socket = true, .socket_file = false, .tcp = false};
constexpr XvfbListening kFileOnly{.abstract_socket = false, .socket_file = true, .tcp = false};
constexpr XvfbListening kLocalOnly{.abstract_socket = true, .socket_file = true, .tcp = false};
constexpr XvfbListening kTcpOnly{.abstract_socket = false, .socket_file = false, .tcp = true};

// The window came up on another screen than the name asked for.
constexpr int kOnAnotherScreen = 41;
// The child could not make a network namespace of its own.
constexpr int kNoNetworkNamespace = 42;

constexpr std::array<char, 16> kTrueCookie = {'o', 'r', 'v', 'i', 'n', 'a', 'd', 'e',
                                              't', 'r', 'u', 'e', 'k', 'e', 'y', '!'};
constexpr std::array<char, 16> kWrongCookie = {'n', 'o', 't', ' ', 't', 'h', 'i', 's',
                                               ' ', 'o', 'n', 'e', ',', ' ', 'n', 'o'};

// One entry of an authority file: MIT-MAGIC-COOKIE-1 for a family's address and a display.
struct AuthEntry {
  unsigned short family;
  std::string address;  // the address's bytes as libXau compares them
  std::string number;
  const std::array<char, 16>* cookie;
};

std::string Bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

std::string Ipv4(const char* text) {
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1) throw std::runtime_error("not IPv4");
  return Bytes(&address, sizeof address);
}

std::string Ipv6(const std::string& text) {
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) throw std::runtime_error("not IPv6");
  return Bytes(&address, sizeof address);
}

void WriteAuthority(const std::filesystem::path& path, const std::vector<AuthEntry>& entries) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  char protocol[] = "MIT-MAGIC-COOKIE-1";
  bool written = true;
  for (const AuthEntry& e : entries) {
    std::string address = e.address;
    std::string number = e.number;
    std::array<char, 16> cookie = *e.cookie;
    Xauth auth{};
    auth.family = e.family;
    auth.address_length = static_cast<unsigned short>(address.size());
    auth.address = address.data();
    auth.number_length = static_cast<unsigned short>(number.size());
    auth.number = number.data();
    auth.name_length = static_cast<unsigned short>(std::strlen(protocol));
    auth.name = protocol;
    auth.data_length = static_cast<unsigned short>(cookie.size());
    auth.data = cookie.data();
    written = written && XauWriteAuth(file, &auth) == 1;
  }
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

std::string HostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) throw std::runtime_error("gethostname");
  return name.data();
}

// Whether a TCP socket can be bound to `address` here.
bool CanBind(const in6_addr& address) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 at{};
  at.sin6_family = AF_INET6;
  at.sin6_addr = address;
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
  close(fd);
  return bound;
}

// An IPv6 address of this machine that needs no scope and is not the loopback.
std::optional<std::string> OwnIpv6Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6) continue;
    const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_LINKLOCAL(&address) ||
        IN6_IS_ADDR_V4MAPPED(&address) || !CanBind(address)) {
      continue;
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET6, &address, text.data(), text.size()) != nullptr) found = text.data();
  }
  freeifaddrs(list);
  return found;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The index of the screen whose root holds `window`, asked over a connection of the child's own.
int ScreenOf(const std::string& display, xcb_window_t window) {
  XReadback other(display);
  xcb_connection_t* c = other.connection();
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (geometry == nullptr) return -1;
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (it.data->root == root) return i;
  }
  return -1;
}

std::string Describe(const ViewerEnd& end) {
  const std::string how =
      end.overran ? "still running at the limit, and killed"
                  : (end.exited ? "exit status " : "killed by signal ") + std::to_string(end.code);
  return how + "; stderr: " + end.stderr_text;
}

// A directory of the test's own for the two authority files, removed with it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string name =
        (std::filesystem::temp_directory_path() / "orvinade-transport-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ReachingTheDisplay : public ::testing::TestWithParam<TransportCase> {};

TEST_P(ReachingTheDisplay, AsLibxcbDoes) {
  const TransportCase& c = GetParam();
  std::string v6;
  if (c.needs == Needs::kIpv6Loopback && !CanBind(in6addr_loopback)) {
    GTEST_SKIP() << "this machine has no IPv6 loopback address";
  }
  if (c.needs == Needs::kIpv6Address) {
    const std::optional<std::string> own = OwnIpv6Address();
    if (!own) GTEST_SKIP() << "this machine has no IPv6 address but the loopback";
    v6 = *own;
  }

  const ScratchDirectory scratch;
  const std::filesystem::path server_auth = scratch.path() / "server";
  const std::filesystem::path viewer_auth = scratch.path() / "viewer";
  WriteAuthority(server_auth, {{FamilyWild, "", "", &kTrueCookie}});
  const PrivateXvfb server(XvfbOptions{
      .screens = c.screens, .listening = c.listening, .auth_file = server_auth.string()});
  const std::string number = server.display_name().substr(1);

  const auto cookie_for = [&](Cookie where) {
    return where == c.cookie ? &kTrueCookie : &kWrongCookie;
  };
  // The loopback addresses under their own families are what a lookup that did not map them to
  // the machine's name would find.
  std::vector<AuthEntry> entries = {
      {FamilyLocal, HostName(), number, cookie_for(Cookie::kLocal)},
      {XCB_FAMILY_INTERNET, Ipv4("127.0.0.1"), number, &kWrongCookie},
      {XCB_FAMILY_INTERNET, Ipv4("127.0.0.2"), number, cookie_for(Cookie::kInternet)},
      {XCB_FAMILY_INTERNET_6, Ipv6("::1"), number, &kWrongCookie},
  };
  if (!v6.empty()) {
    entries.push_back({XCB_FAMILY_INTERNET_6, Ipv6(v6), number, cookie_for(Cookie::kInternet6)});
  }
  WriteAuthority(viewer_auth, entries);

  std::string display = c.display;
  Replace(display, "{n}", number);
  Replace(display, "{v6}", v6);
  std::string line = c.line;
  Replace(line, "{display}", display);
  Replace(line, "{n}", number);

  ViewerChildHooks hooks;
  hooks.before_opening = [&] {
    setenv("XAUTHORITY", viewer_auth.c_str(), 1);
    if (c.needs == Needs::kOwnNetwork && unshare(CLONE_NEWNET) != 0) {
      std::fputs(std::strerror(errno), stderr);
      _exit(kNoNetworkNamespace);
    }
  };
  hooks.on_activate = [&](X11Toolkit& toolkit) {
    return ScreenOf(display, toolkit.WindowId()) == c.screen ? kWindowCameUp : kOnAnotherScreen;
  };
  const ViewerEnd end = RunViewerChild(display, hooks);
  if (end.exited && end.code == kNoNetworkNamespace) {
    GTEST_SKIP() << "no network namespace can be made here: " << end.stderr_text;
  }
  if (line.empty()) {
    EXPECT_TRUE(end.exited && end.code == kWindowCameUp) << display << ": " << Describe(end);
    EXPECT_EQ(end.stderr_text, "");
  } else {
    EXPECT_EQ(end.stderr_text, line);
    EXPECT_TRUE(end.exited && end.code == 1) << Describe(end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transports, ReachingTheDisplay,
    ::testing::Values(
        TransportCase{.name = "AbstractSocketAlone", .listening = kAbstractOnly, .display = ":{n}"},
        TransportCase{.name = "SocketFileAlone", .listening = kFileOnly, .display = ":{n}"},
        // A container's or a sandbox's way: /tmp/.X11-unix shared, the abstract socket left
        // behind in the host's network namespace.
        TransportCase{.name = "SocketFileFromAnotherNetworkNamespace",
                      .listening = kLocalOnly,
                      .display = ":{n}",
                      .needs = Needs::kOwnNetwork},
        TransportCase{.name = "UnixHost", .listening = kFileOnly, .display = "unix:{n}"},
        TransportCase{.name = "UnixProtocol", .listening = kAbstractOnly, .display = "unix/:{n}"},
        // Without a local socket a name without host goes on to TCP on localhost.
        TransportCase{.name = "TcpWhereNoLocalSocketIs", .listening = kTcpOnly, .display = ":{n}"},
        TransportCase{.name = "TcpByName", .listening = kTcpOnly, .display = "localhost:{n}"},
        TransportCase{.name = "Ipv4Loopback", .listening = kTcpOnly, .display = "127.0.0.1:{n}"},
        TransportCase{.name = "Ipv4Address",
                      .listening = kTcpOnly,
                      .display = "127.0.0.2:{n}",
                      .cookie = Cookie::kInternet},
        TransportCase{.name = "Ipv6Loopback",
                      .listening = kTcpOnly,
                      .display = "[::1]:{n}",
                      .needs = Needs::kIpv6Loopback},
        TransportCase{.name = "Ipv6LoopbackWithoutBrackets",
                      .listening = kTcpOnly,
                      .display = "::1:{n}",
                      .needs = Needs::kIpv6Loopback},
        TransportCase{.name = "Ipv6Address",
                      .listening = kTcpOnly,
                      .display = "[{v6}]:{n}",
                      .cookie = Cookie::kInternet6,
                      .needs = Needs::kIpv6Address},
        TransportCase{.name = "ScreenZero",
                      .listening = kLocalOnly,
                      .display = ":{n}.0",
                      .screens = 2,
                      .screen = 0},
        TransportCase{.name = "SecondScreen",
                      .listening = kLocalOnly,
                      .display = ":{n}.1",
                      .screens = 2,
                      .screen = 1},
        TransportCase{.name = "SecondScreenOfAOneScreenServer",
                      .listening = kLocalOnly,
                      .display = ":{n}.1",
                      .line = "orvinade: cannot open the X display \"{display}\": it has no screen "
                              "1\n"},
        // A name of the local socket goes nowhere else, as with libxcb.
        TransportCase{.name = "UnixHostOfATcpServer",
                      .listening = kTcpOnly,
                      .display = "unix:{n}",
                      .line = "orvinade: cannot open the X display \"{display}\": no X server is "
                              "running there (nothing listens at /tmp/.X11-unix/X{n})\n"}),
    CaseName);

}  // namespace
}  // namespace orvinade::testing
