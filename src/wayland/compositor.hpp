// The connection to the Wayland compositor: the globals the window needs, a pump that reads and
// dispatches without ever blocking, and reports that name the real cause of a failure.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/startup_deadline.hpp"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace orvinade::wayland {

// A failure of the connection or of the compositor; its text goes to the fatal report.
class WaylandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A seat the compositor offers: its global's name and version.
struct OfferedSeat {
  std::uint32_t name = 0;
  std::uint32_t version = 0;
};

struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  // The seat followed: the first one offered, and when it goes, the next one there is.
  wl_seat* seat = nullptr;
  std::uint32_t seat_name = 0;
  std::vector<OfferedSeat> seats;                     // every seat offered now, followed or not
  zxdg_decoration_manager_v1* decorations = nullptr;  // the compositor may not decorate
  bool xrgb8888 = false;
  // What the seat offers; it says so once right after binding and again on every change. A seat
  // that goes offers nothing (null, 0) first.
  std::uint32_t seat_capabilities = 0;
  std::function<void(wl_seat*, std::uint32_t)> on_seat_capabilities;
};

class Compositor {
 public:
  // Connects to the compositor WAYLAND_DISPLAY names and binds xdg_wm_base, wl_shm (which must
  // offer XRGB8888), wl_compositor and a wl_seat. Throws WaylandFailure naming the cause: no
  // WAYLAND_DISPLAY, nobody there, no answer by `deadline`, or what the compositor lacks.
  // `connected` runs once a compositor has taken the connection, before the globals' round
  // trips, so that work which needs only that can go on while they wait. With `formats_later`
  // the second round trip (wl_shm's formats, the seat's capabilities) and the check for XRGB8888
  // wait for AwaitFormats, so that requests made in between go out with it.
  explicit Compositor(desktop::StartupDeadline& deadline,
                      const std::function<void()>& connected = {}, bool formats_later = false);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  wl_display* display() const { return display_; }
  const Globals& globals() const { return globals_; }
  const std::string& name() const { return name_; }

  // Reads whatever the compositor has sent, without waiting, and dispatches it to the listeners;
  // sends what is queued. Throws WaylandFailure when the connection is broken or the compositor
  // reported a protocol error.
  void Pump();
  // Dispatches what has come, waiting for the compositor when nothing has; throws as Pump does.
  void Wait();
  // Sends what is queued, waiting while the compositor's socket is full; throws as Pump does.
  void Flush();
  // The second half of the constructor's work where it was told `formats_later`; throws
  // WaylandFailure as the constructor does, but leaves the connection open.
  void AwaitFormats(desktop::StartupDeadline& deadline);
  // Waits until the compositor has handled every request so far; throws as Pump does.
  void Roundtrip();
  // Throws WaylandFailure when the connection has failed.
  void ThrowIfFailed() const;
  // Throws WaylandFailure: the compositor did not answer within the start-up's time limit.
  [[noreturn]] void ThrowUnanswered() const;

  // Calls `handler` with the seat and its capabilities now and on every later change, a seat
  // removed and another bound among them.
  void FollowSeatCapabilities(std::function<void(wl_seat*, std::uint32_t)> handler);

 private:
  void BindGlobals();
  void CheckFormats();
  void Release();
  [[noreturn]] void Fail() const;
  WaylandFailure Missing(const char* what) const;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  Globals globals_;
  std::string name_;
};

}  // namespace orvinade::wayland
