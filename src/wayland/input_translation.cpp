#include "wayland/input_translation.hpp"

#include <xkbcommon/xkbcommon.h>

#include <cmath>

#include "desktop/key_character.hpp"
#include "toolkit/window_layout.hpp"

namespace orvinade::wayland {
namespace {

// evdev's button numbers (linux/input-event-codes.h).
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;
constexpr std::uint32_t kBtnMiddle = 0x112;
// XKB keycodes are evdev's key numbers plus 8.
constexpr std::uint32_t kEvdevOffset = 8;
// However long the pump was away, one clock reading makes no more repeats than this.
constexpr std::uint32_t kMostRepeatsAtOnce = 1000;

// The move handler's button mask: left 1, right 2, middle 4.
std::uint32_t ButtonBit(std::uint32_t button) {
  switch (button) {
    case kBtnLeft:
      return 1;
    case kBtnRight:
      return 2;
    case kBtnMiddle:
      return 4;
    default:
      return 0;
  }
}

// Shift 1, Ctrl 2, Alt 4, as the keyboard's state has them now.
std::int16_t ShiftState(xkb_state* keyboard) {
  if (keyboard == nullptr) return 0;
  std::int16_t shift = 0;
  const auto active = [keyboard](const char* name) {
    return xkb_state_mod_name_is_active(keyboard, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  if (active(XKB_MOD_NAME_SHIFT)) shift |= 1;
  if (active(XKB_MOD_NAME_CTRL)) shift |= 2;
  if (active(XKB_MOD_NAME_ALT)) shift |= 4;
  return shift;
}

bool InClientArea(double x, double y) {
  return x >= 0 && x < layout::kClientWidth && y >= 0 && y < layout::kClientHeight;
}

// Whether time `a` lies at or after `b` on the wrapping millisecond clock.
bool AtOrAfter(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) >= 0;
}

void Type(std::uint32_t key, const TranslationState& state, FormEvents& events) {
  if (std::optional<std::int16_t> code =
          desktop::KeyCharacter(state.keyboard, key + kEvdevOffset)) {
    events.Picture1_KeyPress(*code);
  }
}

// When the held key's next repeat is due.
std::uint32_t NextRepeat(const HeldKey& held, const TranslationState& state) {
  const auto rate = static_cast<std::uint64_t>(state.repeat_rate);
  return held.pressed_at + static_cast<std::uint32_t>(state.repeat_delay) +
         static_cast<std::uint32_t>(static_cast<std::uint64_t>(held.repeats) * 1000 / rate);
}

// The repeats of the held key due by `now`, or only those due before it.
void Repeat(std::uint32_t now, bool including_now, TranslationState& state, FormEvents& events) {
  for (std::uint32_t made = 0; state.repeating && made < kMostRepeatsAtOnce; ++made) {
    const std::uint32_t due = NextRepeat(*state.repeating, state);
    if (!AtOrAfter(now, due) || (!including_now && now == due)) return;
    ++state.repeating->repeats;
    Type(state.repeating->key, state, events);  // a handler may end the process here
  }
}

bool Repeats(std::uint32_t key, const TranslationState& state) {
  if (state.keyboard == nullptr || state.repeat_rate <= 0) return false;
  return xkb_keymap_key_repeats(xkb_state_get_keymap(state.keyboard), key + kEvdevOffset) != 0;
}

void TranslateKey(const KeyInput& key, TranslationState& state, FormEvents& events) {
  // What the held key would have typed up to this moment comes first.
  Repeat(key.time, false, state, events);
  if (!key.pressed) {
    if (state.repeating && state.repeating->key == key.key) state.repeating.reset();
    return;
  }
  state.repeating.reset();
  if (Repeats(key.key, state)) state.repeating = HeldKey{key.key, key.time, 0};
  Type(key.key, state, events);
}

void TranslateModifiers(const ModifiersInput& m, const TranslationState& state) {
  if (state.keyboard == nullptr) return;
  xkb_state_update_mask(state.keyboard, m.depressed, m.latched, m.locked, 0, 0, m.group);
}

void Move(TranslationState& state, FormEvents& events) {
  const double x = state.x - layout::kInnerLeft;
  const double y = state.y - layout::kInnerTop;
  const bool on_inner = x >= 0 && x < layout::kInnerWidth && y >= 0 && y < layout::kInnerHeight;
  // With a button held the compositor goes on sending moves beyond the surface, and the area
  // follows them with the same formulas.
  if (!on_inner && state.buttons == 0) return;
  auto button = static_cast<std::int16_t>(state.buttons);
  std::int16_t shift = ShiftState(state.keyboard);
  // x · 15 / 512 and y · 15 / 384: exact for whole pixels, as on X11.
  auto user_x = static_cast<float>(x * 15.0 / 512.0);
  auto user_y = static_cast<float>(y * 15.0 / 384.0);
  events.Picture1_MouseMove(button, shift, user_x, user_y);
}

void TranslateButton(const ButtonInput& input, TranslationState& state, FormEvents& events) {
  const std::uint32_t bit = ButtonBit(input.button);
  if (input.pressed) {
    state.buttons |= bit;
  } else {
    state.buttons &= ~bit;
  }
  if (input.button != kBtnLeft) return;
  const bool on_area = state.pointer_inside && InClientArea(state.x, state.y);
  if (input.pressed) {
    const desktop::PressRecord here{input.time, static_cast<int>(std::floor(state.x)),
                                    static_cast<int>(std::floor(state.y))};
    if (state.clicks.Press(here, on_area, kDoubleClickMs)) events.Picture1_DblClick();
  } else if (state.clicks.Release(on_area)) {
    events.Picture1_Click();
  }
}

}  // namespace

void Translate(const Input& input, TranslationState& state, FormEvents& events) {
  if (const auto* key = std::get_if<KeyInput>(&input)) {
    TranslateKey(*key, state, events);
  } else if (const auto* modifiers = std::get_if<ModifiersInput>(&input)) {
    TranslateModifiers(*modifiers, state);
  } else if (const auto* repeat = std::get_if<RepeatInfoInput>(&input)) {
    state.repeat_rate = repeat->rate;
    state.repeat_delay = repeat->delay < 0 ? 0 : repeat->delay;
    if (state.repeat_rate <= 0) state.repeating.reset();
  } else if (std::holds_alternative<KeyboardLeaveInput>(input)) {
    state.repeating.reset();
  } else if (const auto* enter = std::get_if<PointerEnterInput>(&input)) {
    state.pointer_inside = true;
    state.x = enter->x;
    state.y = enter->y;
    Move(state, events);
  } else if (std::holds_alternative<PointerLeaveInput>(input)) {
    // Whatever was held, the releases will not come here.
    state.pointer_inside = false;
    state.buttons = 0;
  } else if (const auto* motion = std::get_if<MotionInput>(&input)) {
    state.x = motion->x;
    state.y = motion->y;
    Move(state, events);
  } else if (const auto* button = std::get_if<ButtonInput>(&input)) {
    TranslateButton(*button, state, events);
  } else if (const auto* clock = std::get_if<ClockInput>(&input)) {
    Repeat(clock->now, true, state, events);
  }
}

}  // namespace orvinade::wayland
