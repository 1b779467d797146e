// Ownership of what XCB hands back to be given up again: replies, errors and events, freed with
// free(), and a connection, closed with xcb_disconnect(). Asks the server for nothing.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvinade::x11 {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

// XcbOwned<xcb_get_property_reply_t> reply{xcb_get_property_reply(...)};
template <typename T>
using XcbOwned = std::unique_ptr<T, XcbFree>;

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// libxcb hands back a connection object even where the connection failed; it is closed all
// the same.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

}  // namespace orvinade::x11
