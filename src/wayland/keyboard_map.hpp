// The keyboard as the compositor describes it: the keymaps it sends (XKB text in shared memory),
// each compiled by xkbcommon only once an input needs it, so that a burst of layout changes costs
// one compile, and the state the translation reads characters from.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop/input_delivery.hpp"
#include "desktop/input_event.hpp"
#include "desktop/xkb_context.hpp"

namespace orvinade::wayland {

class KeyboardMap final : public desktop::KeyboardSource {
 public:
  KeyboardMap() = default;
  ~KeyboardMap() override;  // closes the keymap still waiting
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  // A new keymap of `size` bytes in `fd`, which it now owns, in force for the inputs that come
  // after it; compiled when one of them first needs it. A keymap still waiting is closed unread.
  void Offer(int fd, std::uint32_t size);

  // Modifiers that come after a keymap still waiting belong to it: it keeps the last (each
  // carries the whole state) and true is returned.
  bool KeepForWaiting(const desktop::ModifiersEvent& modifiers) override;

  // The waiting keymap compiled first, with the modifiers kept for it. Throws WaylandFailure when
  // it cannot be read or compiled.
  xkb_state* Fresh() override;

 private:
  void Compile(int fd, std::uint32_t size);

  desktop::XkbContextPtr context_;
  desktop::XkbKeymapPtr keymap_;
  desktop::XkbStatePtr state_;
  int waiting_fd_ = -1;
  std::uint32_t waiting_size_ = 0;
  std::optional<desktop::ModifiersEvent> waiting_modifiers_;
};

}  // namespace orvinade::wayland
