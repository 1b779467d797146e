// The translation of Wayland input events into the handlers of Picture1, as a pure function: an
// event, as the seat's listeners take it off the wire, and the small translation state go in,
// handler calls come out. It reads the keyboard state it is given and the events' own clock,
// never the compositor; key repeat is made here from wl_keyboard.repeat_info and the times of
// the events, the pump only telling the time. Window events (configure, close) are the toolkit's.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "desktop/click_judge.hpp"
#include "toolkit/toolkit.hpp"

struct xkb_state;

namespace orvinade::wayland {

// Wayland publishes no double-click time, and the desktop's would need D-Bus.
inline constexpr std::uint32_t kDoubleClickMs = 400;

// Times are the compositor's milliseconds, which may wrap; keys are evdev key numbers.
struct KeyInput {
  std::uint32_t time = 0;
  std::uint32_t key = 0;
  bool pressed = false;
};
struct ModifiersInput {
  std::uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
};
// Characters per second (0: no repeat) and the wait before the first repeat, in milliseconds.
struct RepeatInfoInput {
  std::int32_t rate = 0;
  std::int32_t delay = 0;
};
// The keyboard focus left the window: a held key stops repeating.
struct KeyboardLeaveInput {};
// Positions are surface coordinates: the picture area's outer top-left pixel is (0, 0).
struct PointerEnterInput {
  double x = 0, y = 0;
};
struct PointerLeaveInput {};
struct MotionInput {
  std::uint32_t time = 0;
  double x = 0, y = 0;
};
struct ButtonInput {
  std::uint32_t time = 0;
  std::uint32_t button = 0;  // evdev's BTN_LEFT and the like
  bool pressed = false;
};
// The present time on the events' clock, as the pump reads it: the repeats due by then are made.
struct ClockInput {
  std::uint32_t now = 0;
};
using Input =
    std::variant<KeyInput, ModifiersInput, RepeatInfoInput, KeyboardLeaveInput, PointerEnterInput,
                 PointerLeaveInput, MotionInput, ButtonInput, ClockInput>;

// Before the compositor says otherwise: the repeat most desktops start with.
inline constexpr std::int32_t kDefaultRepeatRate = 25;
inline constexpr std::int32_t kDefaultRepeatDelay = 600;

struct HeldKey {
  std::uint32_t key = 0;
  std::uint32_t pressed_at = 0;
  std::uint32_t repeats = 0;  // made so far
};

struct TranslationState {
  xkb_state* keyboard = nullptr;  // not owned; without it no key reaches a handler
  std::int32_t repeat_rate = kDefaultRepeatRate;
  std::int32_t repeat_delay = kDefaultRepeatDelay;
  std::optional<HeldKey> repeating;
  bool pointer_inside = false;
  double x = 0, y = 0;        // the pointer's last position
  std::uint32_t buttons = 0;  // the held buttons, as the move handler's button mask
  desktop::ClickJudge clicks;

  // Whether a held key is waiting for its next repeat, so that the pump must tell the time.
  bool WantsClock() const { return repeating.has_value(); }
};

// Delivers `input` to the handler it belongs to, if any, and updates `state`.
void Translate(const Input& input, TranslationState& state, FormEvents& events);

}  // namespace orvinade::wayland
