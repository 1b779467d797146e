#include "desktop/input_translation.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>

#include "desktop/key_character.hpp"
#include "toolkit/window_layout.hpp"

namespace orvinade::desktop {
namespace {

// However long the pump was away, one clock reading makes no more repeats than this.
constexpr std::uint32_t kMostRepeatsAtOnce = 1000;

// Where a press or a release counts for a click: Picture1's outer rectangle, edge included, as far
// as it lies inside the client area. A release comes even from beyond the window while the button
// is held.
constexpr int kAreaLeft = std::max(layout::kPictureLeft, 0);
constexpr int kAreaTop = std::max(layout::kPictureTop, 0);
constexpr int kAreaRight =
    std::min(layout::kPictureLeft + layout::kPictureWidth, layout::kClientWidth);
constexpr int kAreaBottom =
    std::min(layout::kPictureTop + layout::kPictureHeight, layout::kClientHeight);

bool OnPictureArea(double x, double y) {
  return x >= kAreaLeft && x < kAreaRight && y >= kAreaTop && y < kAreaBottom;
}

// Shift 1, Ctrl 2, Alt 4, as the keyboard's state has them now.
std::int16_t ShiftState(xkb_state* keyboard) {
  if (keyboard == nullptr) return 0;
  const auto active = [keyboard](const char* name) {
    return xkb_state_mod_name_is_active(keyboard, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  std::int16_t shift = 0;
  if (active(XKB_MOD_NAME_SHIFT)) shift |= 1;
  if (active(XKB_MOD_NAME_CTRL)) shift |= 2;
  if (active(XKB_MOD_NAME_ALT)) shift |= 4;
  return shift;
}

// Whether time `a` lies at or after `b` on the wrapping millisecond clock.
bool AtOrAfter(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) >= 0;
}

void Type(std::uint32_t keycode, const TranslationState& state, FormEvents& events) {
  if (std::optional<std::int16_t> code = KeyCharacter(state.keyboard, keycode)) {
    events.Picture1_KeyPress(*code);
  }
}

std::uint32_t NextRepeat(const HeldKey& held, const TranslationState& state) {
  const auto rate = static_cast<std::uint64_t>(state.repeat.rate);
  return held.pressed_at + static_cast<std::uint32_t>(state.repeat.delay) +
         static_cast<std::uint32_t>(static_cast<std::uint64_t>(held.repeats) * 1000 / rate);
}

// The repeats of the held key due by `now`, or only those due before it.
void Repeat(std::uint32_t now, bool including_now, TranslationState& state, FormEvents& events) {
  for (std::uint32_t made = 0; state.repeating && made < kMostRepeatsAtOnce; ++made) {
    const std::uint32_t due = NextRepeat(*state.repeating, state);
    if (!AtOrAfter(now, due) || (!including_now && now == due)) return;
    ++state.repeating->repeats;
    Type(state.repeating->keycode, state, events);  // a handler may end the process here
  }
}

bool Repeats(std::uint32_t keycode, const TranslationState& state) {
  if (state.keyboard == nullptr || state.repeat.rate <= 0) return false;
  return xkb_keymap_key_repeats(xkb_state_get_keymap(state.keyboard), keycode) != 0;
}

void TranslateKey(const KeyEvent& key, TranslationState& state, FormEvents& events) {
  // What the held key would have typed up to this moment comes first.
  Repeat(key.time, false, state, events);
  if (!key.pressed) {
    if (state.repeating && state.repeating->keycode == key.keycode) state.repeating.reset();
    return;
  }
  state.repeating.reset();
  if (Repeats(key.keycode, state)) state.repeating = HeldKey{key.keycode, key.time, 0};
  Type(key.keycode, state, events);
}

void TranslateRepeat(const RepeatEvent& repeat, TranslationState& state) {
  state.repeat = {repeat.rate, std::max(repeat.delay, 0)};
  if (repeat.rate <= 0) state.repeating.reset();
}

void TranslateModifiers(const ModifiersEvent& m, const TranslationState& state) {
  if (state.keyboard == nullptr) return;
  xkb_state_update_mask(state.keyboard, m.depressed, m.latched, m.locked, m.depressed_group,
                        m.latched_group, m.locked_group);
}

void TranslateMove(const MoveEvent& move, TranslationState& state, FormEvents& events) {
  if (move.held) state.held = *move.held;
  const double x = move.x - layout::kInnerLeft;
  const double y = move.y - layout::kInnerTop;
  const bool on_inner = x >= 0 && x < layout::kInnerWidth && y >= 0 && y < layout::kInnerHeight;
  // With a button held the server goes on sending moves beyond the window, and the area follows
  // them with the same formulas.
  if (!on_inner && state.held == 0) return;
  std::int16_t button = state.held;
  std::int16_t shift = ShiftState(state.keyboard);
  // x · 15 / 512 and y · 15 / 384: exact for whole pixels.
  auto user_x = static_cast<float>(x * 15.0 / 512.0);
  auto user_y = static_cast<float>(y * 15.0 / 384.0);
  events.Picture1_MouseMove(button, shift, user_x, user_y);
}

void TranslateButton(const ButtonEvent& input, TranslationState& state, FormEvents& events) {
  const std::uint8_t bit = HeldBit(input.button);
  state.held = static_cast<std::uint8_t>(input.pressed ? state.held | bit : state.held & ~bit);
  if (input.button != PointerButton::kLeft) return;
  const bool on_area = OnPictureArea(input.x, input.y);
  if (input.pressed) {
    const PressRecord here{input.time, static_cast<int>(std::floor(input.x)),
                           static_cast<int>(std::floor(input.y))};
    if (state.clicks.Press(here, on_area, state.double_click_ms)) events.Picture1_DblClick();
  } else if (state.clicks.Release(on_area)) {
    events.Picture1_Click();
  }
}

void TranslateLeave(TranslationState& state) {
  // A press whose release will not come here makes no click.
  if ((state.held & HeldBit(PointerButton::kLeft)) != 0) state.clicks.Release(false);
  state.held = 0;
}

}  // namespace

bool ReadsKeyboard(const InputEvent& event) {
  return std::holds_alternative<KeyEvent>(event) || std::holds_alternative<ModifiersEvent>(event) ||
         std::holds_alternative<MoveEvent>(event) || std::holds_alternative<ClockEvent>(event);
}

void Translate(const InputEvent& event, TranslationState& state, FormEvents& events) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    TranslateKey(*key, state, events);
  } else if (const auto* modifiers = std::get_if<ModifiersEvent>(&event)) {
    TranslateModifiers(*modifiers, state);
  } else if (const auto* repeat = std::get_if<RepeatEvent>(&event)) {
    TranslateRepeat(*repeat, state);
  } else if (const auto* focus = std::get_if<FocusEvent>(&event)) {
    // A held key stops repeating with the focus gone; the click that focuses the window counts.
    if (!focus->in) state.repeating.reset();
  } else if (const auto* move = std::get_if<MoveEvent>(&event)) {
    TranslateMove(*move, state, events);
  } else if (const auto* button = std::get_if<ButtonEvent>(&event)) {
    TranslateButton(*button, state, events);
  } else if (std::holds_alternative<LeaveEvent>(event)) {
    TranslateLeave(state);
  } else if (const auto* clock = std::get_if<ClockEvent>(&event)) {
    Repeat(clock->now, true, state, events);
  }
}

}  // namespace orvinade::desktop
