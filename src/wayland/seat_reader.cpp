/*
 * Converts raw Wayland arguments into input events. The pointer half keeps state: entering or
 * leaving sets whether the pointer is on the window, and motion and buttons give nothing while it
 * is not. The keyboard half is stateless and gives an event for each call.
 */
#include "wayland/seat_reader.hpp"

namespace orvinade::wayland {
namespace {

using desktop::PointerButton;

// evdev's button numbers (linux/input-event-codes.h).
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;
constexpr std::uint32_t kBtnMiddle = 0x112;
// XKB keycodes are evdev's key numbers plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// 0x111 gives kRight; a side button such as 0x113 falls to kOther and is still reported.
PointerButton ButtonOf(std::uint32_t button) {
  switch (button) {
    case kBtnLeft:
      return PointerButton::kLeft;
    case kBtnRight:
      return PointerButton::kRight;
    case kBtnMiddle:
      return PointerButton::kMiddle;
    default:
      return PointerButton::kOther;
  }
}

}  // namespace

std::optional<desktop::InputEvent> SeatReader::PointerEnter(wl_surface* surface, wl_surface* window,
                                                            wl_fixed_t x, wl_fixed_t y) {
  // Without the null test, a destroyed surface would match a null window. Entering another surface
  // clears the flag, which silences motion and buttons until the next matching enter.
  on_window_ = surface != nullptr && surface == window;
  if (!on_window_) return std::nullopt;
  // Entering is a move to where the pointer came in.
  return Motion(x, y);
}

std::optional<desktop::InputEvent> SeatReader::PointerLeave(wl_surface* surface,
                                                            wl_surface* window) {
  // Null is the window's old surface when it moved to libdecor's, or a decoration's.
  if (surface == nullptr ? !on_window_ : surface != window) return std::nullopt;
  // Reached for the window's own surface, or for null while the pointer was last on the window.
  return PointerGone();
}

std::optional<desktop::InputEvent> SeatReader::Motion(wl_fixed_t x, wl_fixed_t y) {
  if (!on_window_) return std::nullopt;
  // Fixed-point values carry 8 fractional bits: 2624 becomes 10.25.
  x_ = wl_fixed_to_double(x);
  y_ = wl_fixed_to_double(y);
  return desktop::MoveEvent{x_, y_, std::nullopt};
}

std::optional<desktop::InputEvent> SeatReader::Button(std::uint32_t time, std::uint32_t button,
                                                      std::uint32_t state) {
  if (!on_window_) return std::nullopt;
  // The position is that of the last enter or motion, which the flag ensures has been stored.
  return desktop::ButtonEvent{time, ButtonOf(button), state == WL_POINTER_BUTTON_STATE_PRESSED, x_,
                              y_};
}

desktop::InputEvent SeatReader::PointerGone() {
  on_window_ = false;
  return desktop::LeaveEvent{};
}

desktop::InputEvent SeatReader::Key(std::uint32_t time, std::uint32_t key, std::uint32_t state) {
  // Key number 30 becomes keycode 38.
  return desktop::KeyEvent{time, key + kEvdevOffset, state == WL_KEYBOARD_KEY_STATE_PRESSED};
}

desktop::InputEvent SeatReader::Modifiers(std::uint32_t depressed, std::uint32_t latched,
                                          std::uint32_t locked, std::uint32_t group) {
  // Wayland sends the effective group alone.
  return desktop::ModifiersEvent{depressed, latched, locked, 0, 0, group};
}

desktop::InputEvent SeatReader::RepeatInfo(std::int32_t rate, std::int32_t delay) {
  return desktop::RepeatEvent{rate, delay};
}

desktop::InputEvent SeatReader::KeyboardFocus(bool in) {
  return desktop::FocusEvent{in};
}

}  // namespace orvinade::wayland
