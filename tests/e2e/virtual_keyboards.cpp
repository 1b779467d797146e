// Keyboards of other layouts taking turns, for the tests: one virtual keyboard
// (zwp_virtual_keyboard_v1) per layout named on the command line, each with its own keymap, and
// a key tapped on each in turn, a pause after every tap, for the given number of rounds. A
// wlroots compositor makes the keyboard that typed last the seat's, and sends the focused client
// that keyboard's keymap: every tap is a keymap change for the client. It ends once every tap is
// sent and the compositor has taken it.
//
//   orvinade_test_virtual_keyboards ROUNDS PAUSE_MS KEY LAYOUT...
//
// KEY is an evdev key number. The protocol's XML is not packaged for Debian, and the requests
// made here need no more than their names and signatures.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// keymap(format, fd, size), key(time, key, state), modifiers(...), destroy().
const wl_message kKeyboardRequests[] = {{"keymap", "uhu", nullptr},
                                        {"key", "uuu", nullptr},
                                        {"modifiers", "uuuu", nullptr},
                                        {"destroy", "", nullptr}};
const wl_interface kKeyboard = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kKeyboard};
// create_virtual_keyboard(seat: object wl_seat, id: new_id).
const wl_message kManagerRequests[] = {{"create_virtual_keyboard", "on", kCreateTypes}};
const wl_interface kManager = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

constexpr std::uint32_t kKeymapFormatXkbV1 = 1;
constexpr std::uint32_t kReleased = 0, kPressed = 1;

wl_proxy* manager = nullptr;
wl_seat* seat = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  if (std::strcmp(interface, kManager.name) == 0) {
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int Fail(const std::string& what) {
  std::fprintf(stderr, "virtual_keyboards: %s\n", what.c_str());
  return 1;
}

// The keymap of `layout` as text in a file of its own, with the NUL the protocol wants; -1 when
// xkbcommon cannot compile it.
int KeymapFile(xkb_context* context, const char* layout, std::uint32_t& size) {
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return -1;
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  xkb_keymap_unref(keymap);
  if (text == nullptr) return -1;
  const std::size_t length = std::strlen(text) + 1;
  const int fd = memfd_create("orvinade-test-keymap", MFD_CLOEXEC);
  const bool written = fd >= 0 && write(fd, text, length) == static_cast<ssize_t>(length);
  std::free(text);
  if (!written) {
    if (fd >= 0) close(fd);
    return -1;
  }
  size = static_cast<std::uint32_t>(length);
  return fd;
}

std::uint32_t Milliseconds() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Fail("usage: ROUNDS PAUSE_MS KEY LAYOUT...");
  const long rounds = std::strtol(argv[1], nullptr, 10);
  const auto pause = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
  const auto key = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot connect to the compositor");
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (manager == nullptr) return Fail("the compositor offers no virtual keyboards");
  if (seat == nullptr) return Fail("the compositor offers no seat");

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return Fail("cannot start xkbcommon");
  std::vector<wl_proxy*> keyboards;
  for (int i = 4; i < argc; ++i) {
    std::uint32_t size = 0;
    const int fd = KeymapFile(context, argv[i], size);
    if (fd < 0) return Fail(std::string("cannot make the keymap of layout ") + argv[i]);
    wl_proxy* keyboard = wl_proxy_marshal_constructor(manager, 0, &kKeyboard, seat, nullptr);
    wl_proxy_marshal(keyboard, 0, kKeymapFormatXkbV1, fd, size);
    close(fd);  // sent: the compositor has its own copy
    keyboards.push_back(keyboard);
  }
  xkb_context_unref(context);
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor refused the keyboards");

  for (long round = 0; round < rounds; ++round) {
    for (wl_proxy* keyboard : keyboards) {
      wl_proxy_marshal(keyboard, 1, Milliseconds(), key, kPressed);
      wl_proxy_marshal(keyboard, 1, Milliseconds(), key, kReleased);
      if (wl_display_flush(display) < 0) return Fail("the compositor has gone");
      std::this_thread::sleep_for(pause);
    }
  }
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor has gone");
  // Everything goes, so that a leak checker has nothing to say.
  for (wl_proxy* keyboard : keyboards) wl_proxy_destroy(keyboard);
  wl_proxy_destroy(manager);
  wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
