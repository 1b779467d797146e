/*
 * Walks the set-up reply as it lies in memory, with a byte offset that moves over each part in
 * turn and is compared with the reply's size. It returns at the first part that does not fit, so
 * no header is read before it is known to lie inside.
 */
#include "x11/setup_reply.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvinade::x11 {
namespace {

// The status of a set-up the server accepted; 0 is a refusal and 2 asks for more authentication.
constexpr std::uint8_t kSuccess = 1;

// Rounds up to a multiple of 4, as the protocol pads the vendor's name: 5 becomes 8, and 0 stays
// 0.
constexpr std::size_t Padded(std::size_t n) {
  return (n + 3) / 4 * 4;
}

}  // namespace

std::optional<std::string> SetUpReplyProblem(const xcb_setup_t& setup) {
  if (setup.status != kSuccess) {
    return "its status " + std::to_string(setup.status) + " is neither a success nor a refusal";
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&setup);
  // The length field counts 4-byte units after the first 8 bytes.
  const std::size_t size = 8 + std::size_t{setup.length} * 4;
  std::size_t at = sizeof(xcb_setup_t);
  const auto beyond = [&](const char* what) {
    return std::string(what) + " runs past its end, at " + std::to_string(size) + " bytes";
  };
  if (at > size) return beyond("the fixed part");
  at += Padded(setup.vendor_len);
  if (at > size) return beyond("the vendor's name");
  at += std::size_t{setup.pixmap_formats_len} * sizeof(xcb_format_t);
  if (at > size) return beyond("the list of pixmap formats");
  if (setup.roots_len == 0) return std::string("it lists no screen");
  for (unsigned screen = 0; screen < setup.roots_len; ++screen) {
    if (at + sizeof(xcb_screen_t) > size) return beyond("a screen");
    xcb_screen_t root{};
    // Copied out rather than cast, so the read does not depend on the alignment of `at`.
    std::memcpy(&root, bytes + at, sizeof root);
    at += sizeof(xcb_screen_t);
    for (unsigned depth = 0; depth < root.allowed_depths_len; ++depth) {
      if (at + sizeof(xcb_depth_t) > size) return beyond("a screen's depth");
      xcb_depth_t allowed{};
      std::memcpy(&allowed, bytes + at, sizeof allowed);
      // Steps over the depth's header and its visuals together; the check that follows also covers
      // the next header's start.
      at += sizeof(xcb_depth_t) + std::size_t{allowed.visuals_len} * sizeof(xcb_visualtype_t);
      if (at > size) return beyond("a depth's list of visuals");
    }
  }
  return std::nullopt;
}

}  // namespace orvinade::x11
