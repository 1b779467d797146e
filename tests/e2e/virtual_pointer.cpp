// A pointer device for a wlroots compositor's seat, for the tests: it creates one virtual pointer
// (zwlr_virtual_pointer_v1) and holds it until it is killed or the compositor goes, so that the
// seat offers a pointer to its clients while swaymsg moves the seat's cursor. It presses and
// releases button 1 where the cursor is when told to on the socket named by its one argument,
// one line "button TIME STATE" each, with the event time the line gives, so that the time
// between two presses is the test's choice and not how soon this process was scheduled; it
// answers "done" once the compositor has taken the events in. The protocol's XML is not packaged
// for Debian, and the requests made here need no more than their names and signatures.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// motion(time, dx, dy), motion_absolute(time, x, y, x_extent, y_extent), button(time, button,
// state), axis(time, axis, value), frame(): the requests up to the last one used.
const wl_message kPointerRequests[] = {{"motion", "uff", nullptr},
                                       {"motion_absolute", "uuuuu", nullptr},
                                       {"button", "uuu", nullptr},
                                       {"axis", "uuf", nullptr},
                                       {"frame", "", nullptr}};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 5,
                                      kPointerRequests,          0, nullptr};
constexpr std::uint32_t kButton = 2;
constexpr std::uint32_t kFrame = 4;
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
// create_virtual_pointer(seat: ?object wl_seat, id: new_id), then destroy().
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes},
                                       {"destroy", "", nullptr}};
const wl_interface kManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

wl_proxy* manager = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  if (std::strcmp(interface, kManager.name) == 0) {
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Carries out one command line; false when it is none.
bool Run(wl_display* display, wl_proxy* pointer, const std::string& line) {
  unsigned long time = 0, state = 0;
  if (std::sscanf(line.c_str(), "button %lu %lu", &time, &state) != 2 || state > 1) return false;
  wl_proxy_marshal(pointer, kButton, static_cast<std::uint32_t>(time), kLeftButton,
                   static_cast<std::uint32_t>(state));
  wl_proxy_marshal(pointer, kFrame);
  return wl_display_roundtrip(display) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int commands = argc == 2 ? std::atoi(argv[1]) : -1;
  if (commands < 0) {
    std::fprintf(stderr, "usage: virtual_pointer COMMAND-SOCKET-FD\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_pointer: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (manager == nullptr) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  // On the compositor's default seat.
  wl_proxy* pointer = wl_proxy_marshal_constructor(manager, 0, &kVirtualPointer, nullptr, nullptr);
  wl_display_roundtrip(display);
  std::string pending;
  bool listening = true;
  for (;;) {
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {commands, POLLIN, 0}};
    wl_display_flush(display);
    if (poll(fds, listening ? 2 : 1, -1) < 0) continue;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && wl_display_dispatch(display) < 0) {
      return 0;  // the compositor has gone
    }
    if (!listening || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[256];
    const ssize_t got = read(commands, buffer, sizeof buffer);
    if (got <= 0) {
      listening = false;
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const char* answer = Run(display, pointer, line) ? "done\n" : "refused\n";
      if (send(commands, answer, std::strlen(answer), MSG_NOSIGNAL) < 0) listening = false;
    }
  }
}
