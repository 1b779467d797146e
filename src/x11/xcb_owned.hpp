// Ownership of what XCB hands back to be freed with free(): replies, errors and events. Owns
// nothing else and asks the server for nothing.
#pragma once

#include <cstdlib>
#include <memory>

namespace orvinade::x11 {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

// XcbOwned<xcb_get_property_reply_t> reply{xcb_get_property_reply(...)};
template <typename T>
using XcbOwned = std::unique_ptr<T, XcbFree>;

}  // namespace orvinade::x11
