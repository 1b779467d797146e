#include "x11/input_translation.hpp"

#include <xkbcommon/xkbcommon.h>
#include "x11/xcb_xkb.hpp"

#include <algorithm>

#include "desktop/key_character.hpp"
#include "toolkit/window_layout.hpp"

namespace orvinade::x11 {
namespace {

constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint16_t kButtonsMask = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;

std::int16_t ButtonState(std::uint16_t state) {
  std::int16_t button = 0;
  if (state & XCB_BUTTON_MASK_1) button |= 1;
  if (state & XCB_BUTTON_MASK_3) button |= 2;
  if (state & XCB_BUTTON_MASK_2) button |= 4;
  return button;
}

std::int16_t ShiftState(std::uint16_t state) {
  std::int16_t shift = 0;
  if (state & XCB_MOD_MASK_SHIFT) shift |= 1;
  if (state & XCB_MOD_MASK_CONTROL) shift |= 2;
  if (state & XCB_MOD_MASK_1) shift |= 4;
  return shift;
}

// Where a press or a release counts for a click: Picture1's outer rectangle, edge included, as
// far as it lies inside the fixed client area. A release comes even from beyond the window while
// the button is held, and the translation does not know how large a window manager made the
// window, so rows below the client area cannot be told from the screen below it.
constexpr int kAreaLeft = std::max(layout::kPictureLeft, 0);
constexpr int kAreaTop = std::max(layout::kPictureTop, 0);
constexpr int kAreaRight =
    std::min(layout::kPictureLeft + layout::kPictureWidth, layout::kClientWidth);
constexpr int kAreaBottom =
    std::min(layout::kPictureTop + layout::kPictureHeight, layout::kClientHeight);

bool OnPictureArea(int x, int y) {
  return x >= kAreaLeft && x < kAreaRight && y >= kAreaTop && y < kAreaBottom;
}

void TranslateKey(const KeyInput& key, const TranslationState& state, FormEvents& events) {
  std::optional<std::int16_t> key_code = desktop::KeyCharacter(state.keyboard, key.keycode);
  if (key_code) events.Picture1_KeyPress(*key_code);
}

void TranslateKeyboardState(const KeyboardStateInput& s, const TranslationState& state) {
  if (state.keyboard == nullptr) return;
  xkb_state_update_mask(state.keyboard, s.base_mods, s.latched_mods, s.locked_mods,
                        static_cast<xkb_layout_index_t>(s.base_group),
                        static_cast<xkb_layout_index_t>(s.latched_group), s.locked_group);
}

void TranslateButton(const ButtonInput& button, TranslationState& state, FormEvents& events) {
  if (button.button != kLeftButton) return;
  const bool on_area = OnPictureArea(button.x, button.y);
  if (button.press) {
    if (state.clicks.Press({button.time, button.x, button.y}, on_area, state.double_click_ms)) {
      events.Picture1_DblClick();
    }
  } else if (state.clicks.Release(on_area)) {
    // A release away from the window (the pointer was grabbed) is no click.
    events.Picture1_Click();
  }
}

void TranslateMotion(const MotionInput& motion, FormEvents& events) {
  const int x = motion.x - layout::kInnerLeft;
  const int y = motion.y - layout::kInnerTop;
  const bool on_inner = x >= 0 && x < layout::kInnerWidth && y >= 0 && y < layout::kInnerHeight;
  // With a button held the server keeps sending moves outside the window (the implicit grab),
  // and the area follows them with the same formulas.
  if (!on_inner && (motion.state & kButtonsMask) == 0) return;
  std::int16_t button = ButtonState(motion.state);
  std::int16_t shift = ShiftState(motion.state);
  float user_x = layout::UserX(x);
  float user_y = layout::UserY(y);
  events.Picture1_MouseMove(button, shift, user_x, user_y);
}

}  // namespace

std::optional<Input> ReadInput(const xcb_generic_event_t& event, xcb_window_t window,
                               std::uint8_t xkb_event_base) {
  const std::uint8_t type = event.response_type & 0x7F;
  switch (type) {
    case XCB_KEY_PRESS: {
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return KeyInput{e.detail};
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return ButtonInput{type == XCB_BUTTON_PRESS, e.detail, e.event_x, e.event_y, e.state, e.time};
    }
    case XCB_MOTION_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return MotionInput{e.event_x, e.event_y, e.state};
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      if (e.event != window) return std::nullopt;
      return FocusInput{type == XCB_FOCUS_IN};
    }
    default:
      break;
  }
  // The keyboard's state belongs to the device, not to a window.
  if (xkb_event_base != 0 && type == xkb_event_base &&
      event.pad0 == XCB_XKB_STATE_NOTIFY) {  // pad0 is the XKB event's own type
    const auto& e = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
    return KeyboardStateInput{e.baseMods,  e.latchedMods,  e.lockedMods,
                              e.baseGroup, e.latchedGroup, e.lockedGroup};
  }
  return std::nullopt;
}

void Translate(const Input& input, TranslationState& state, FormEvents& events) {
  if (const auto* key = std::get_if<KeyInput>(&input)) {
    TranslateKey(*key, state, events);
  } else if (const auto* keyboard = std::get_if<KeyboardStateInput>(&input)) {
    TranslateKeyboardState(*keyboard, state);
  } else if (const auto* button = std::get_if<ButtonInput>(&input)) {
    TranslateButton(*button, state, events);
  } else if (const auto* motion = std::get_if<MotionInput>(&input)) {
    TranslateMotion(*motion, events);
  }
  // A focus change leaves the click state alone: the click that focuses the window counts.
}

}  // namespace orvinade::x11
