// The one input event both toolkits' readers produce from their protocol's events, for the one
// translation into the handlers. Times are the server's milliseconds, which wrap; positions are
// window pixels, the picture area's outer top-left pixel at (0, 0); keys are XKB keycodes.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace orvinade::desktop {

struct KeyEvent {
  std::uint32_t time = 0;
  std::uint32_t keycode = 0;
  bool pressed = true;
};

// The keyboard's modifiers and layout group, as the server reports them after every change.
struct ModifiersEvent {
  std::uint32_t depressed = 0, latched = 0, locked = 0;
  std::uint32_t depressed_group = 0, latched_group = 0, locked_group = 0;
};

// Characters a second (0: no repeat made here, the server's or none) and the wait before the
// first, in milliseconds.
struct RepeatEvent {
  std::int32_t rate = 0;
  std::int32_t delay = 0;
};

// The keyboard focus came or went.
struct FocusEvent {
  bool in = false;
};

enum class PointerButton : std::uint8_t { kLeft, kRight, kMiddle, kOther };

// The move handler's mask of held buttons: left 1, right 2, middle 4.
constexpr std::uint8_t HeldBit(PointerButton button) {
  switch (button) {
    case PointerButton::kLeft:
      return 1;
    case PointerButton::kRight:
      return 2;
    case PointerButton::kMiddle:
      return 4;
    default:
      return 0;
  }
}

// `held` where the protocol reports the held buttons with each move (X); otherwise the
// translation's own record of presses and releases stands.
struct MoveEvent {
  double x = 0, y = 0;
  std::optional<std::uint8_t> held;
};

struct ButtonEvent {
  std::uint32_t time = 0;
  PointerButton button = PointerButton::kLeft;
  bool pressed = true;
  double x = 0, y = 0;
};

// The pointer left the window: the releases of what it held will not come here.
struct LeaveEvent {};

// The present time on the events' clock, so that the repeats due by then are made.
struct ClockEvent {
  std::uint32_t now = 0;
};

using InputEvent = std::variant<KeyEvent, ModifiersEvent, RepeatEvent, FocusEvent, MoveEvent,
                                ButtonEvent, LeaveEvent, ClockEvent>;

}  // namespace orvinade::desktop
