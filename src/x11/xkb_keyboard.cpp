/*
 * Keeps an xkbcommon keymap and state in step with the X server's core keyboard. The constructor
 * subscribes to changes and does the first read; from then on Absorb sorts incoming events, and
 * Fresh rebuilds keymap and state through Load only when a notice has made them stale. Absorb and
 * Load share the last known modifiers and groups, and a request sequence number that tells a
 * notice already covered by the last read from a newer one. Events have to reach Absorb in the
 * order they arrived, before Fresh is asked for the state to translate a later key with.
 */
#include "x11/xkb_keyboard.hpp"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
#include "x11/xcb_xkb.hpp"

#include <string>
#include <utility>

#include "desktop/xkb_context.hpp"
#include "x11/connection.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {
namespace {

// Sent unchecked and without waiting for a reply, so a refusal by the server would turn up later
// as an error in the event queue, not here.
void SelectEvents(xcb_connection_t* connection, std::int32_t device) {
  constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                    XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  constexpr std::uint16_t kMapParts =
      XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
      XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
      XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  constexpr std::uint16_t kNewKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  constexpr std::uint16_t kStateDetails =
      XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
      XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
      XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = kNewKeyboardDetails;
  details.newKeyboardDetails = kNewKeyboardDetails;
  details.affectState = kStateDetails;
  details.stateDetails = kStateDetails;
  // The map's parts have two arguments of their own, which is why the details carry only the
  // new-keyboard and state selections.
  xcb_xkb_select_events_aux(connection, static_cast<xcb_xkb_device_spec_t>(device), kEvents, 0, 0,
                            kMapParts, kMapParts, &details);
}

}  // namespace

XkbKeyboard::XkbKeyboard(xcb_connection_t* connection) : connection_(connection) {
  std::uint16_t major = 0, minor = 0;
  std::uint8_t error_base = 0;
  if (xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event_base_, &error_base) != 1) {
    throw XFailure("the X server offers no usable XKB extension for reading the keyboard");
  }
  device_ = xkb_x11_get_core_keyboard_device_id(connection);
  if (device_ < 0) throw XFailure("the X server names no core keyboard");
  context_ = desktop::NewXkbContext();
  if (!context_) throw XFailure("cannot start xkbcommon");
  // Changes are asked for before the first read, so that none falls between.
  SelectEvents(connection, device_);
  // Read now, so that a server that cannot give the keymap fails the start-up.
  Fresh();
}

// Builds the new keymap and state in locals and stores them only at the end, so a throw leaves the
// previous pair in place.
void XkbKeyboard::Load() {
  // Nothing resets the components once set, so the server's own state is asked for during the
  // first load at most.
  if (!components_) {
    const XcbOwned<xcb_xkb_get_state_reply_t> reply{xcb_xkb_get_state_reply(
        connection_, xcb_xkb_get_state(connection_, static_cast<xcb_xkb_device_spec_t>(device_)),
        nullptr)};
    if (!reply) throw XFailure("cannot read the keyboard's state from the X server");
    components_ = Components{reply->baseMods,  reply->latchedMods,  reply->lockedMods,
                             reply->baseGroup, reply->latchedGroup, reply->lockedGroup};
  }
  // The request does nothing on the server; it is sent for its sequence number, which marks the
  // point just before the keymap is read.
  const std::uint32_t before = xcb_no_operation(connection_).sequence;
  desktop::XkbKeymapPtr keymap(xkb_x11_keymap_new_from_device(context_.get(), connection_, device_,
                                                              XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    const std::string cause = desktop::TakeXkbLogLine();
    throw XFailure("cannot read the keyboard's keymap from the X server" +
                   (cause.empty() ? std::string() : ": " + cause));
  }
  desktop::XkbStatePtr state(xkb_state_new(keymap.get()));
  if (!state) throw XFailure("cannot start xkbcommon");
  const Components& c = *components_;
  xkb_state_update_mask(state.get(), c.base_mods, c.latched_mods, c.locked_mods,
                        static_cast<xkb_layout_index_t>(c.base_group),
                        static_cast<xkb_layout_index_t>(c.latched_group), c.locked_group);
  // An xkb_state holds its own reference to its keymap, so replacing the keymap first is harmless
  // to the old state. A pointer from an earlier Fresh must not be used past here.
  keymap_ = std::move(keymap);
  state_ = std::move(state);
  read_after_ = before;
}

// With 40 as the marker, a notice numbered 40 is already in the keymap read and one numbered 41
// calls for another read. A notice sent while the read was under way also counts as newer, which
// costs one more read but loses no change.
bool XkbKeyboard::NewerThanRead(const xcb_generic_event_t& notice) const {
  // Events carry the sequence of this client's last request the server had handled; the
  // difference is taken modulo 2^32, as the sequence wraps.
  return static_cast<std::int32_t>(notice.full_sequence - read_after_) > 0;
}

bool XkbKeyboard::Absorb(const xcb_generic_event_t& event) {
  // The mask drops the bit that marks events sent by another client. XKB's events all share the
  // one response type.
  if ((event.response_type & 0x7F) != event_base_) return false;
  // The XKB event's own type sits where core events keep their first pad byte.
  switch (event.pad0) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
      if (e.deviceID != device_ || (e.changed & XCB_XKB_NKN_DETAIL_KEYCODES) == 0) return false;
      stale_ = stale_ || NewerThanRead(event);
      return true;
    }
    case XCB_XKB_MAP_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event);
      if (e.deviceID != device_) return false;
      stale_ = stale_ || NewerThanRead(event);
      return true;
    }
    case XCB_XKB_STATE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
      if (e.deviceID != device_) return true;
      components_ = Components{e.baseMods,  e.latchedMods,  e.lockedMods,
                               e.baseGroup, e.latchedGroup, e.lockedGroup};
      // While stale, the noted components are enough, since Load applies them. Otherwise state_
      // has not been touched here, and false tells the caller that the event still has to be
      // applied.
      return stale_;
    }
    default:
      return false;
  }
}

// The flag is cleared only after Load returns, so a failed read is tried again on the next call.
xkb_state* XkbKeyboard::Fresh() {
  if (stale_) {
    Load();
    stale_ = false;
  }
  return state_.get();
}

}  // namespace orvinade::x11
