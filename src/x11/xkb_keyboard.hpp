// The core keyboard as XKB describes it, read through xkbcommon-x11. A notice of a new keymap only
// marks it stale; it is read again once, when it is next needed, however many notices came.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "desktop/input_delivery.hpp"
#include "desktop/xkb_context.hpp"

namespace orvinade::x11 {

class XkbKeyboard final : public desktop::KeyboardSource {
 public:
  // Sets up the XKB extension, asks for the keymap's and state's changes and reads them. Throws
  // XFailure when the server has no usable XKB or cannot give the keymap or state.
  explicit XkbKeyboard(xcb_connection_t* connection);
  XkbKeyboard(const XkbKeyboard&) = delete;
  XkbKeyboard& operator=(const XkbKeyboard&) = delete;

  std::uint8_t event_base() const { return event_base_; }

  // Takes the XKB notices that need nothing more: a new keymap or keyboard marks the keymap stale
  // unless the server sent the notice before the last read, which has the change already; a
  // state change while it is stale is kept for the state built with the next keymap; another
  // device's state is dropped. Returns true when `event` was taken; a state change on a fresh
  // keymap is noted and left to the translation. Asks the server for nothing.
  bool Absorb(const xcb_generic_event_t& event);

  // The state to translate a key with, the keymap read anew first if it is stale: one read for
  // any number of notices. Throws XFailure when it cannot be read.
  xkb_state* Fresh() override;

 private:
  // Modifiers and group as XKB's state notices carry them.
  struct Components {
    std::uint8_t base_mods = 0, latched_mods = 0, locked_mods = 0;
    std::int16_t base_group = 0, latched_group = 0;
    std::uint8_t locked_group = 0;
  };

  void Load();
  bool NewerThanRead(const xcb_generic_event_t& notice) const;

  xcb_connection_t* connection_;
  std::int32_t device_ = -1;
  std::uint8_t event_base_ = 0;
  desktop::XkbContextPtr context_;
  desktop::XkbKeymapPtr keymap_;
  desktop::XkbStatePtr state_;
  bool stale_ = true;  // nothing read yet
  // The last request sent before the keymap was last read: a notice the server sent before it
  // handled the next one is in what was read.
  std::uint32_t read_after_ = 0;
  // The state as of the last event taken, in the order of the events, so that the keys still
  // queued read the modifiers they were pressed with, not the server's of the moment. Read from
  // the server only when no notice has given it yet.
  std::optional<Components> components_;
};

}  // namespace orvinade::x11
