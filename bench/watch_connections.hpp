// The two connections a watcher of the X server's drawing keeps, made and checked the same way for
// every watcher: one whose events a reader thread takes, one for the caller's captures and
// X-Resource queries.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvinade::bench {

struct WatchConnections {
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };
  using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

  Connection events;              // read by the reader thread alone once it runs
  Connection capture;             // the caller's: captures and X-Resource queries
  std::uint8_t damage_event = 0;  // DAMAGE's notify as `events` receives it
  xcb_window_t root = 0;          // the root of the display's screen
};

// Connects twice to `display_name`, asks DAMAGE and X-Resource for their versions and has the root
// window's structure reported on `events`. Throws std::runtime_error beginning with `who` when
// the server lacks either extension, the screen or the right to watch it.
WatchConnections ConnectWatch(const std::string& display_name, const std::string& who);

}  // namespace orvinade::bench
