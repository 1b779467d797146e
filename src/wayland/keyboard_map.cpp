#include "wayland/keyboard_map.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "desktop/xkb_context.hpp"
#include "wayland/compositor.hpp"

namespace orvinade::wayland {

KeyboardMap::KeyboardMap(int fd, std::uint32_t size) {
  // The compositor's copy is shared read-only: map it privately, as the protocol asks.
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  close(fd);
  if (text == MAP_FAILED) {
    throw WaylandFailure(std::string("cannot read the keymap the compositor sent: ") +
                         std::strerror(error));
  }
  context_ = desktop::NewXkbContext();
  if (context_ != nullptr) {
    // The text ends in a NUL within `size`.
    keymap_ = xkb_keymap_new_from_buffer(context_, static_cast<const char*>(text),
                                         strnlen(static_cast<const char*>(text), size),
                                         XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  munmap(text, size);
  if (keymap_ != nullptr) state_ = xkb_state_new(keymap_);
  if (state_ == nullptr) {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    const std::string cause = desktop::TakeXkbLogLine();
    throw WaylandFailure("cannot compile the keymap the compositor sent" +
                         (cause.empty() ? std::string() : ": " + cause));
  }
}

KeyboardMap::~KeyboardMap() {
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

}  // namespace orvinade::wayland
