// The keyboard as the compositor describes it: the keymap it sends (an XKB text in shared
// memory), compiled by xkbcommon, and the state the translation reads characters from. It owns
// the xkbcommon objects; turning keys into characters is the translation's.
#pragma once

#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace orvinade::wayland {

class KeyboardMap {
 public:
  // Compiles the keymap of `size` bytes in `fd`, which it closes. Throws WaylandFailure when the
  // keymap cannot be read or compiled.
  KeyboardMap(int fd, std::uint32_t size);
  ~KeyboardMap();
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  xkb_state* state() const { return state_; }

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace orvinade::wayland
