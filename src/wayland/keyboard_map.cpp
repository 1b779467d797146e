/*
 * Holds at most one uncompiled keymap, as a descriptor, a size and the last modifiers sent after
 * it, and turns it into an xkbcommon state on demand. Offer replaces what waits, KeepForWaiting
 * adds to it, and Fresh compiles it and then applies the modifiers. A waiting descriptor of -1
 * means nothing waits.
 */
#include "wayland/keyboard_map.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "desktop/xkb_context.hpp"
#include "wayland/compositor.hpp"

namespace orvinade::wayland {

KeyboardMap::~KeyboardMap() {
  if (waiting_fd_ >= 0) close(waiting_fd_);
}

void KeyboardMap::Offer(int fd, std::uint32_t size) {
  if (waiting_fd_ >= 0) close(waiting_fd_);
  waiting_fd_ = fd;
  waiting_size_ = size;
  // A new keymap starts from no modifiers, as a freshly compiled one did.
  waiting_modifiers_.reset();
}

bool KeyboardMap::KeepForWaiting(const desktop::ModifiersEvent& modifiers) {
  if (waiting_fd_ < 0) return false;
  waiting_modifiers_ = modifiers;
  return true;
}

xkb_state* KeyboardMap::Fresh() {
  if (waiting_fd_ >= 0) {
    const int fd = waiting_fd_;
    // Compile closes the descriptor even when it throws, so it is given up first; otherwise the
    // destructor or the next Offer would close it twice.
    waiting_fd_ = -1;
    Compile(fd, waiting_size_);
    if (waiting_modifiers_) {
      const desktop::ModifiersEvent& m = *waiting_modifiers_;
      xkb_state_update_mask(state_.get(), m.depressed, m.latched, m.locked, m.depressed_group,
                            m.latched_group, m.locked_group);
      waiting_modifiers_.reset();
    }
  }
  // Null until a first keymap has been compiled.
  return state_.get();
}

void KeyboardMap::Compile(int fd, std::uint32_t size) {
  // The compositor's copy is shared read-only: map it privately, as the protocol asks.
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved at once, since close may overwrite errno. The mapping stays valid without the
  // descriptor.
  const int error = errno;
  close(fd);
  if (text == MAP_FAILED) {
    throw WaylandFailure(std::string("cannot read the keymap the compositor sent: ") +
                         std::strerror(error));
  }
  if (!context_) context_ = desktop::NewXkbContext();
  desktop::XkbKeymapPtr keymap;
  if (context_) {
    // The text ends in a NUL within `size`.
    keymap.reset(xkb_keymap_new_from_buffer(context_.get(), static_cast<const char*>(text),
                                            strnlen(static_cast<const char*>(text), size),
                                            XKB_KEYMAP_FORMAT_TEXT_V1,
                                            XKB_KEYMAP_COMPILE_NO_FLAGS));
  }
  munmap(text, size);
  desktop::XkbStatePtr state(keymap ? xkb_state_new(keymap.get()) : nullptr);
  if (!state) {
    const std::string cause = desktop::TakeXkbLogLine();
    throw WaylandFailure("cannot compile the keymap the compositor sent" +
                         (cause.empty() ? std::string() : ": " + cause));
  }
  // Reached only when both objects exist, so a failed compile leaves the former pair in place. The
  // old state holds its own reference to the old keymap, which may therefore be replaced first.
  keymap_ = std::move(keymap);
  state_ = std::move(state);
}

}  // namespace orvinade::wayland
