#include "wayland/compositor.hpp"

#include "desktop/outside_text.hpp"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace orvinade::wayland {
namespace {

// libwayland writes its own complaints (a protocol error's message, a missing XDG_RUNTIME_DIR)
// straight to stderr. The report must be one line, so the text is kept here and made part of it.
struct Logged {
  std::string line;  // as a clause: no "error: " before it, no full stop after it
  // A protocol error's own message, as the compositor sent it, when the line reports one.
  std::optional<std::string> compositor_message;
};

Logged& LastLogged() {
  static Logged logged;
  return logged;
}

// libwayland's words for a protocol error the compositor reported, by which its message is told
// apart from the rest of the line.
constexpr std::string_view kErrorFormat = "%s@%u: error %d: %s\n";
constexpr std::string_view kDestroyedErrorFormat = "[destroyed object]: error %d: %s\n";

void KeepLogLine(const char* format, va_list args) {
  // libwayland hands over a list it started; the analyzer, seeing no caller, takes the copies
  // for uninitialized.
  // NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
  va_list measure, print;
  va_copy(measure, args);
  va_copy(print, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, print);
  va_end(print);
  // NOLINTEND(clang-analyzer-valist.Uninitialized)
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.')) {
    line.pop_back();
  }
  if (line.rfind("error: ", 0) == 0) line.erase(0, 7);
  Logged& logged = LastLogged();
  logged.line = std::move(line);
  logged.compositor_message.reset();
  if (format == kErrorFormat) {
    va_arg(args, const char*);
    va_arg(args, unsigned);
    va_arg(args, int);
    logged.compositor_message = va_arg(args, const char*);
  } else if (format == kDestroyedErrorFormat) {
    va_arg(args, int);
    logged.compositor_message = va_arg(args, const char*);
  }
}

Logged TakeLogged() {
  Logged logged;
  std::swap(logged, LastLogged());
  return logged;
}

constexpr std::uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t kShmVersion = 1;
constexpr std::uint32_t kWmBaseVersion = 2;
constexpr std::uint32_t kSeatVersion = 5;  // wl_keyboard.repeat_info, wl_pointer.frame
constexpr std::uint32_t kDecorationVersion = 1;
// The smallest message on the wire: an object id, an opcode and a size, and no argument.
constexpr int kMessageHeaderBytes = 8;

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(
      wl_registry_bind(registry, name, &interface, offered < wanted ? offered : wanted));
}

void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto& g = *static_cast<Globals*>(data);
  g.seat_capabilities = capabilities;
  if (g.on_seat_capabilities) g.on_seat_capabilities(seat, capabilities);
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

void BindSeat(Globals& g, wl_registry* registry, const OfferedSeat& offered) {
  g.seat = Bind<wl_seat>(registry, offered.name, wl_seat_interface, offered.version, kSeatVersion);
  g.seat_name = offered.name;
  g.seat_capabilities = 0;  // until the new seat says
  wl_seat_add_listener(g.seat, &kSeatListener, &g);
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& g = *static_cast<Globals*>(data);
  const std::string_view which = interface;
  if (which == wl_compositor_interface.name && g.compositor == nullptr) {
    if (version >= kCompositorVersion) {
      g.compositor =
          Bind<wl_compositor>(registry, name, wl_compositor_interface, version, kCompositorVersion);
    }
  } else if (which == wl_shm_interface.name && g.shm == nullptr) {
    g.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, kShmVersion);
  } else if (which == xdg_wm_base_interface.name && g.wm_base == nullptr) {
    g.wm_base = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, kWmBaseVersion);
  } else if (which == wl_seat_interface.name) {
    g.seats.push_back({name, version});
    if (g.seat == nullptr) BindSeat(g, registry, g.seats.back());
  } else if (which == zxdg_decoration_manager_v1_interface.name && g.decorations == nullptr) {
    g.decorations = Bind<zxdg_decoration_manager_v1>(
        registry, name, zxdg_decoration_manager_v1_interface, version, kDecorationVersion);
  }
}

void ReleaseSeat(wl_seat* seat) {
  if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}

// A seat that goes takes its keyboard and pointer with it; the viewer follows another seat if
// there is one, otherwise the next one offered.
void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name) {
  auto& g = *static_cast<Globals*>(data);
  std::erase_if(g.seats, [name](const OfferedSeat& seat) { return seat.name == name; });
  if (g.seat == nullptr || name != g.seat_name) return;
  g.seat_capabilities = 0;
  if (g.on_seat_capabilities) g.on_seat_capabilities(nullptr, 0);
  ReleaseSeat(g.seat);
  g.seat = nullptr;
  g.seat_name = 0;
  if (!g.seats.empty()) BindSeat(g, registry, g.seats.front());
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnFormat(void* data, wl_shm*, std::uint32_t format) {
  if (format == WL_SHM_FORMAT_XRGB8888) static_cast<Globals*>(data)->xrgb8888 = true;
}

const wl_shm_listener kShmListener = {OnFormat};

void OnPing(void*, xdg_wm_base* wm_base, std::uint32_t serial) {
  xdg_wm_base_pong(wm_base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

// The bytes the compositor has sent that no read has taken yet.
int QueuedBytes(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace

Compositor::Compositor(desktop::StartupDeadline& deadline, const std::function<void()>& connected,
                       bool formats_later) {
  wl_log_set_handler_client(KeepLogLine);
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == 0) throw WaylandFailure("WAYLAND_DISPLAY is not set");
  name_ = name;
  // A compositor whose listen queue is full holds the connect until the deadline interrupts it.
  display_ = wl_display_connect(name);
  if (display_ == nullptr) {
    const int error = errno;
    const std::string logged = TakeLogged().line;
    if (deadline.passed()) ThrowUnanswered();
    throw WaylandFailure("cannot connect to the Wayland compositor " + desktop::Quoted(name_) +
                         ": " +
                         (logged.empty() ? std::strerror(error) : desktop::EscapeControls(logged)));
  }
  deadline.Watch(wl_display_get_fd(display_));
  try {
    if (connected) connected();
    BindGlobals();
    if (!formats_later) CheckFormats();
  } catch (...) {
    deadline.Watch(-1);
    Release();  // the toolkit of X may be tried next: nothing of this one stays open
    if (deadline.passed()) ThrowUnanswered();
    throw;
  }
  deadline.Watch(-1);
}

void Compositor::ThrowUnanswered() const {
  throw WaylandFailure("the Wayland compositor " + desktop::Quoted(name_) +
                       " did not answer within " +
                       std::to_string(desktop::kStartupTimeLimit.count()) + " s");
}

WaylandFailure Compositor::Missing(const char* what) const {
  return WaylandFailure("the Wayland compositor " + desktop::Quoted(name_) + " offers no " + what);
}

void Compositor::BindGlobals() {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, &globals_);
  Roundtrip();
  const auto missing = [this](const char* what) { return Missing(what); };
  if (globals_.wm_base == nullptr)
    throw missing("xdg_wm_base (xdg-shell), so it cannot show a window");
  if (globals_.compositor == nullptr) throw missing("wl_compositor of version 4 or later");
  if (globals_.shm == nullptr) throw missing("wl_shm (shared-memory buffers)");
  if (globals_.seat == nullptr) throw missing("wl_seat (keyboard and pointer)");
  xdg_wm_base_add_listener(globals_.wm_base, &kWmBaseListener, nullptr);
  wl_shm_add_listener(globals_.shm, &kShmListener, &globals_);
}

void Compositor::CheckFormats() {
  Roundtrip();  // the formats of wl_shm and the seat's capabilities
  if (!globals_.xrgb8888) throw Missing("XRGB8888 buffers in wl_shm");
}

void Compositor::AwaitFormats(desktop::StartupDeadline& deadline) {
  deadline.Watch(wl_display_get_fd(display_));
  try {
    CheckFormats();
  } catch (...) {
    deadline.Watch(-1);
    if (deadline.passed()) ThrowUnanswered();
    throw;
  }
  deadline.Watch(-1);
}

Compositor::~Compositor() {
  Release();
}

void Compositor::Release() {
  if (display_ == nullptr) return;
  if (globals_.decorations != nullptr) zxdg_decoration_manager_v1_destroy(globals_.decorations);
  if (globals_.seat != nullptr) ReleaseSeat(globals_.seat);
  if (globals_.wm_base != nullptr) xdg_wm_base_destroy(globals_.wm_base);
  if (globals_.shm != nullptr) wl_shm_destroy(globals_.shm);
  if (globals_.compositor != nullptr) wl_compositor_destroy(globals_.compositor);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
  globals_ = {};
  registry_ = nullptr;
  display_ = nullptr;
}

void Compositor::Fail() const {
  const int error = wl_display_get_error(display_);
  const Logged logged = TakeLogged();
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
  // An error on wl_display itself comes with an errno of its code's own (EINVAL, ENOMEM, EFAULT),
  // any other with EPROTO; an error on an object the viewer has destroyed names none.
  const bool on_display = interface != nullptr && std::strcmp(interface->name, "wl_display") == 0;
  if (error == EPROTO || on_display) {
    std::string what = "the Wayland compositor " + desktop::Quoted(name_) +
                       " reported a protocol error on " +
                       (interface != nullptr ? interface->name + ("@" + std::to_string(id))
                                             : std::string("an object the viewer had destroyed")) +
                       " (code " + std::to_string(code) + ")";
    if (logged.compositor_message) {
      what += ": " + desktop::Quoted(*logged.compositor_message);
    } else if (!logged.line.empty()) {
      what += ": " + desktop::EscapeControls(logged.line);
    }
    throw WaylandFailure(what);
  }
  if (error == EPIPE || error == ECONNRESET || error == 0) {
    throw WaylandFailure("the Wayland compositor " + desktop::Quoted(name_) +
                         " closed the connection (it has gone)");
  }
  // What libwayland logged as it failed names the cause better than the errno it left.
  throw WaylandFailure("the connection to the Wayland compositor " + desktop::Quoted(name_) +
                       " failed: " +
                       (logged.line.empty() ? std::string(std::strerror(error))
                                            : desktop::EscapeControls(logged.line)));
}

void Compositor::ThrowIfFailed() const {
  if (wl_display_get_error(display_) != 0) Fail();
}

void Compositor::Flush() {
  // libwayland fails the connection when a request finds its buffer full, and the fastest pace
  // shows far more frames than a compositor reads: everything goes out now, waiting for the
  // compositor to take it as X's socket would.
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      ThrowIfFailed();
      Fail();
    }
    pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) Fail();
    if ((fd.revents & (POLLHUP | POLLERR)) != 0) {
      ThrowIfFailed();
      Fail();
    }
  }
}

void Compositor::Pump() {
  // A read of the socket ends where a message that carries a descriptor ends, so a burst of
  // keymaps takes a read each. Reading goes on until nothing is left, or until what was waiting
  // when the pump began is in: a compositor that never stops sending cannot hold the pump. What
  // arrives during a read counts as not yet read, so the reads may go on a little longer, never
  // stop short; and since no message is shorter than its header, one read per header's worth of
  // what was waiting is the most it can take.
  const int fd = wl_display_get_fd(display_);
  int unread = QueuedBytes(fd);
  int reads_left = 1 + unread / kMessageHeaderBytes;
  for (bool first = true;; first = false) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) Fail();
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      Fail();
    }
    pollfd ready{fd, POLLIN, 0};
    if ((!first && unread <= 0) || reads_left == 0 || poll(&ready, 1, 0) <= 0 ||
        (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      wl_display_cancel_read(display_);
      break;
    }
    --reads_left;
    const int before = QueuedBytes(fd);
    // A closed socket reads as an error here, so a dead compositor ends the pump, never spins it.
    if (wl_display_read_events(display_) < 0) Fail();
    unread -= before - QueuedBytes(fd);
    if (wl_display_dispatch_pending(display_) < 0) Fail();
  }
  ThrowIfFailed();
  // What libwayland logged without failing (an unknown id deleted) is the cause of nothing later.
  LastLogged() = {};
}

void Compositor::FollowSeatCapabilities(std::function<void(wl_seat*, std::uint32_t)> handler) {
  globals_.on_seat_capabilities = std::move(handler);
  globals_.on_seat_capabilities(globals_.seat, globals_.seat_capabilities);
}

void Compositor::Wait() {
  if (wl_display_dispatch(display_) < 0) Fail();
}

void Compositor::Roundtrip() {
  if (wl_display_roundtrip(display_) < 0) Fail();
}

}  // namespace orvinade::wayland
