// The keyboard as the compositor describes it: the keymaps it sends (XKB text in shared memory),
// compiled by xkbcommon only once an input needs one, and the state the translation reads
// characters from. A keymap that another follows before anything needed it is closed unread, so
// a burst of layout changes costs one compile. It owns the xkbcommon objects and the descriptor
// of the keymap still waiting; turning keys into characters is the translation's.
#pragma once

#include <cstdint>
#include <optional>

#include "wayland/input_translation.hpp"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace orvinade::wayland {

class KeyboardMap {
 public:
  KeyboardMap() = default;
  ~KeyboardMap();  // closes the keymap still waiting
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  // A new keymap of `size` bytes in `fd`, which it now owns, in force for the inputs that come
  // after it; compiled when one of them first needs it. A keymap still waiting is closed unread.
  void Offer(int fd, std::uint32_t size);

  // Modifiers that come after a keymap still waiting belong to it: they are kept for it, the last
  // one standing (each carries the whole state), and true is returned. Otherwise false, and they
  // are the state's of the moment.
  bool KeepForWaiting(const ModifiersInput& modifiers);

  // The state to read keys with, the waiting keymap compiled first, with the modifiers kept for
  // it; null before any keymap came. The last state given stays valid until this replaces it.
  // Throws WaylandFailure when the keymap cannot be read or compiled.
  xkb_state* Fresh();

 private:
  void Compile(int fd, std::uint32_t size);

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int waiting_fd_ = -1;
  std::uint32_t waiting_size_ = 0;
  std::optional<ModifiersInput> waiting_modifiers_;
};

}  // namespace orvinade::wayland
