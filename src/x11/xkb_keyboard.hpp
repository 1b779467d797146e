// The keyboard as XKB describes it: the keymap and state of the core keyboard, read from the
// server through xkbcommon-x11 and replaced whenever the server announces a new keymap. It owns
// the xkbcommon objects and the choice of XKB events; turning keys into characters is the
// translation's.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace orvinade::x11 {

class XkbKeyboard {
 public:
  // Sets up the XKB extension, reads the keymap and state and asks for their changes. Throws
  // XFailure when the server has no usable XKB.
  explicit XkbKeyboard(xcb_connection_t* connection);
  ~XkbKeyboard();
  XkbKeyboard(const XkbKeyboard&) = delete;
  XkbKeyboard& operator=(const XkbKeyboard&) = delete;

  xkb_state* state() const { return state_; }
  std::uint8_t event_base() const { return event_base_; }

  // Reads the keymap anew when `event` says the server's keymap or keyboard changed; returns
  // true when it did. Throws XFailure when the new keymap cannot be read.
  bool FollowKeymapChange(const xcb_generic_event_t& event);

 private:
  void Load();

  xcb_connection_t* connection_;
  std::int32_t device_ = -1;
  std::uint8_t event_base_ = 0;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace orvinade::x11
