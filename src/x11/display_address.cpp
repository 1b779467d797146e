#include "x11/display_address.hpp"

#include <xcb/xcb.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>

#include "desktop/outside_text.hpp"

namespace orvinade::x11 {

using desktop::Quoted;
namespace {

constexpr int kHighestTcpDisplay = 65535 - kFirstXTcpPort;

constexpr char kShape[] = "it should read [host]:display[.screen], such as \":0\"";

ParsedDisplay Malformed(std::string why) {
  return {std::nullopt, "the name is malformed (" + std::move(why) + ")"};
}

// Letters, digits and the marks of host names and of IPv4 and IPv6 addresses; anything else (a
// space, say) cannot name a host, and looking it up would only hide that.
bool IsHostName(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
    if (!fits) return false;
  }
  return true;
}

}  // namespace

ParsedDisplay ParseDisplayName(const std::string& name) {
  char* raw_host = nullptr;
  int display = 0;
  int screen = 0;
  if (xcb_parse_display(name.c_str(), &raw_host, &display, &screen) == 0) {
    return Malformed(kShape);
  }
  const std::unique_ptr<char, decltype(&std::free)> owned_host(raw_host, &std::free);
  const std::string host = raw_host;
  // libxcb reads the numbers with strtoul, which lets a sign or spaces through and wraps a number
  // too large for an int: they must be plain digits that fit.
  const std::string_view numbers = std::string_view(name).substr(name.rfind(':') + 1);
  const std::size_t dot = numbers.find('.');
  for (const std::string_view digits :
       {numbers.substr(0, dot), dot == std::string_view::npos ? "0" : numbers.substr(dot + 1)}) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return Malformed(kShape);
    }
    int value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
      return Malformed("the display or screen number is too large");
    }
  }

  const std::size_t slash = name.rfind('/');
  const bool has_protocol = slash != std::string::npos;
  const std::string protocol = has_protocol ? name.substr(0, slash) : std::string();
  if (has_protocol && protocol != "unix" && protocol != "tcp" && protocol != "inet" &&
      protocol != "inet6") {
    return Malformed(Quoted(protocol) +
                     " is not a protocol; the protocols are unix, tcp, inet and inet6");
  }

  DisplayAddress address;
  address.display = display;
  address.screen = screen;
  const bool local = protocol == "unix" || (!has_protocol && (host.empty() || host == "unix"));
  if (local) {
    address.tcp_fallback = !has_protocol && host.empty() && display <= kHighestTcpDisplay;
    return {address, {}};
  }

  address.tcp = true;
  address.host = host.empty() ? "localhost" : host;
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
    address.ipv6_literal = true;
  }
  if (!IsHostName(address.host)) {
    return Malformed(Quoted(host) + " is not a host name");
  }
  if (display > kHighestTcpDisplay) {
    return Malformed("display " + std::to_string(display) + " has no TCP port; the highest is " +
                     std::to_string(kHighestTcpDisplay));
  }
  return {address, {}};
}

}  // namespace orvinade::x11
