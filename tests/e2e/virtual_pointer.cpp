// A pointer device for a wlroots compositor's seat, for the tests: it creates one virtual pointer
// (zwlr_virtual_pointer_v1) and holds it until it is killed or the compositor goes, so that the
// seat offers a pointer to its clients while swaymsg moves and clicks the seat's cursor. It sends
// no input itself. The protocol's XML is not packaged for Debian, and the one request made here
// needs no more than its name and signature.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Only created, never sent a request: it needs no table of its own.
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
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

}  // namespace

int main() {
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
  wl_proxy_marshal_constructor(manager, 0, &kVirtualPointer, nullptr, nullptr);
  wl_display_roundtrip(display);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
