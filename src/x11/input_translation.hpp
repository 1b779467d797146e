// The translation of X input events into the handlers of Picture1, as a pure function: an input
// event and the small translation state go in, handler calls come out. It reads the keyboard
// state it is given and the clock of the events themselves, never the server; window events
// (exposure, close) are the toolkit's.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "desktop/click_judge.hpp"
#include "toolkit/toolkit.hpp"

struct xkb_state;

namespace orvinade::x11 {

// The double-click time where the desktop publishes none, in milliseconds.
inline constexpr std::uint32_t kDefaultDoubleClickMs = 400;

struct KeyInput {
  std::uint8_t keycode = 0;
};
// The keyboard's modifiers and group, as XKB reports them after every change.
struct KeyboardStateInput {
  std::uint8_t base_mods = 0, latched_mods = 0, locked_mods = 0;
  std::int16_t base_group = 0, latched_group = 0;
  std::uint8_t locked_group = 0;
};
// Positions are window pixels: the picture area's outer top-left pixel is (0, 0).
struct ButtonInput {
  bool press = false;
  std::uint8_t button = 0;
  std::int16_t x = 0, y = 0;
  std::uint16_t state = 0;  // modifier and button mask before the event
  std::uint32_t time = 0;   // server time in milliseconds
};
struct MotionInput {
  std::int16_t x = 0, y = 0;
  std::uint16_t state = 0;
};
struct FocusInput {
  bool in = false;
};
using Input = std::variant<KeyInput, KeyboardStateInput, ButtonInput, MotionInput, FocusInput>;

struct TranslationState {
  xkb_state* keyboard = nullptr;  // not owned; without it no key reaches a handler
  std::uint32_t double_click_ms = kDefaultDoubleClickMs;
  desktop::ClickJudge clicks;
};

// The input an X event carries, or nothing for an event that is not input or that names another
// window than `window`, the viewer's: another client can send the viewer's window an event whose
// window field is the root. `xkb_event_base` is the first event code of the XKB extension.
std::optional<Input> ReadInput(const xcb_generic_event_t& event, xcb_window_t window,
                               std::uint8_t xkb_event_base);

// Delivers `input` to the handler it belongs to, if any, and updates `state`.
void Translate(const Input& input, TranslationState& state, FormEvents& events);

}  // namespace orvinade::x11
