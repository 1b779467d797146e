/*
 * Turns a raw X event into the toolkit-neutral input event, or into nothing. The event code
 * selects the XCB structure to read, and window events must name the viewer's window. XKB state
 * notices are tested after the switch, because their code is known only at run time. No state is
 * kept between calls.
 */
#include "x11/input_reader.hpp"

#include "x11/xcb_xkb.hpp"

namespace orvinade::x11 {
namespace {

using desktop::PointerButton;

// The wheel arrives as presses of buttons 4 and up, which become kOther here.
PointerButton ButtonOf(std::uint8_t detail) {
  switch (detail) {
    case 1:
      return PointerButton::kLeft;
    case 2:
      return PointerButton::kMiddle;
    case 3:
      return PointerButton::kRight;
    default:
      return PointerButton::kOther;
  }
}

// X tells the held buttons with every move; the wheel's "buttons" are none of them.
std::uint8_t HeldButtons(std::uint16_t state) {
  // A state of 0x0501, for instance, is Shift with buttons 1 and 3: the left and right bits are
  // set and Shift is ignored.
  std::uint8_t held = 0;
  if (state & XCB_BUTTON_MASK_1) held |= desktop::HeldBit(PointerButton::kLeft);
  if (state & XCB_BUTTON_MASK_2) held |= desktop::HeldBit(PointerButton::kMiddle);
  if (state & XCB_BUTTON_MASK_3) held |= desktop::HeldBit(PointerButton::kRight);
  return held;
}

}  // namespace

std::optional<desktop::InputEvent> ReadInput(const xcb_generic_event_t& event, xcb_window_t window,
                                             std::uint8_t xkb_event_base) {
  // The top bit marks an event sent by another client with SendEvent; without the mask such an
  // event would match no case.
  const std::uint8_t type = event.response_type & 0x7F;
  switch (type) {
    case XCB_KEY_PRESS: {
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return desktop::KeyEvent{e.time, e.detail, true};
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      // Press and release share one layout in XCB, so one cast serves both, and type tells them
      // apart. The focus events below work the same way.
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return desktop::ButtonEvent{e.time, ButtonOf(e.detail), type == XCB_BUTTON_PRESS,
                                  static_cast<double>(e.event_x), static_cast<double>(e.event_y)};
    }
    case XCB_MOTION_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return desktop::MoveEvent{static_cast<double>(e.event_x), static_cast<double>(e.event_y),
                                HeldButtons(e.state)};
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return desktop::FocusEvent{type == XCB_FOCUS_IN};
    }
    // Key releases end up here too and give nothing. An xkb_event_base of 0 switches the test
    // below off; otherwise an X error, whose type is 0, could be taken for a keyboard notice.
    default:
      break;
  }
  // The keyboard's state belongs to the device, not to a window.
  if (xkb_event_base != 0 && type == xkb_event_base &&
      event.pad0 == XCB_XKB_STATE_NOTIFY) {  // pad0 is the XKB event's own type
    // The casts below keep a negative group's sign bits: a base group of -1 becomes 4294967295.
    const auto& e = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
    // The groups are signed on the wire; xkbcommon takes them as they come and wraps them.
    return desktop::ModifiersEvent{e.baseMods,
                                   e.latchedMods,
                                   e.lockedMods,
                                   static_cast<std::uint32_t>(e.baseGroup),
                                   static_cast<std::uint32_t>(e.latchedGroup),
                                   e.lockedGroup};
  }
  return std::nullopt;
}

}  // namespace orvinade::x11
