/*
 * Finds the cookie for a connected socket: the peer's address is sorted into the family and
 * address bytes under which libXau looks up entries, and the best match is taken. info_ only
 * points into that entry, so the object must outlive the handshake that uses info(). Where nothing
 * is found, entry_ stays null and no authorization is offered.
 */
#include "x11/display_auth.hpp"

#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

namespace orvinade::x11 {
namespace {

// XDM-AUTHORIZATION-1, the other protocol libxcb knows, needs DES and is not offered.
char kCookieProtocol[] = "MIT-MAGIC-COOKIE-1";

}  // namespace

DisplayAuth::DisplayAuth(const sockaddr_storage& peer, int display) {
  // A local socket, or TCP to the loopback address, is entered under the machine's own name.
  unsigned short family = FamilyLocal;
  const char* address = nullptr;
  std::size_t address_length = 0;
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
  const auto* in4 = reinterpret_cast<const sockaddr_in*>(&peer);
  in_addr v4{};
  bool is_v4 = false;
  if (peer.ss_family == AF_INET6) {
    // An IPv4 peer seen through an IPv6 socket: its last four bytes, from offset 12, are the IPv4
    // address, and it is then looked up like a plain IPv4 one.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, sizeof v4);
      is_v4 = true;
    } else if (!IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
      family = XCB_FAMILY_INTERNET_6;
      address = reinterpret_cast<const char*>(&in6->sin6_addr);
      address_length = sizeof in6->sin6_addr;
    }
  } else if (peer.ss_family == AF_INET) {
    v4 = in4->sin_addr;
    is_v4 = true;
  } else if (peer.ss_family != AF_UNIX) {
    return;
  }
  if (is_v4 && v4.s_addr != htonl(INADDR_LOOPBACK)) {
    family = XCB_FAMILY_INTERNET;
    address = reinterpret_cast<const char*>(&v4);
    address_length = sizeof v4;
  }
  std::array<char, 256> hostname{};
  if (family == FamilyLocal) {
    // The last byte is kept out of the call and stays zero, so strlen ends even if the name was
    // cut off.
    if (gethostname(hostname.data(), hostname.size() - 1) != 0) return;
    address = hostname.data();
    address_length = std::strlen(hostname.data());
  }
  // The display is matched as decimal text: 10 becomes "10" with length 2.
  const std::string number = std::to_string(display);
  char* protocols[] = {kCookieProtocol};
  const int protocol_lengths[] = {static_cast<int>(std::strlen(kCookieProtocol))};
  entry_ = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address_length), address,
                                static_cast<unsigned short>(number.size()), number.c_str(), 1,
                                protocols, protocol_lengths);
  if (entry_ == nullptr) return;
  info_.name = entry_->name;
  info_.namelen = entry_->name_length;
  info_.data = entry_->data;
  info_.datalen = entry_->data_length;
}

DisplayAuth::~DisplayAuth() {
  if (entry_ != nullptr) XauDisposeAuth(entry_);
}

}  // namespace orvinade::x11
