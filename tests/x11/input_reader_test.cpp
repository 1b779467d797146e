// X's events read as input events: what the translation needs from each kind, and nothing from
// an event that names another window than the viewer's. No server is involved.
#include "x11/input_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "x11/xcb_xkb.hpp"

namespace orvinade::testing {
namespace {

using desktop::ButtonEvent;
using desktop::FocusEvent;
using desktop::InputEvent;
using desktop::KeyEvent;
using desktop::ModifiersEvent;
using desktop::MoveEvent;
using desktop::PointerButton;

// XKB events share one event code, in the range X keeps for extensions (64 to 127), so 85 cannot
// be taken for a core event. The events built here and the call of ReadInput must use the same
// number.
constexpr std::uint8_t kXkbBase = 85;
constexpr xcb_window_t kWindow = 0x00A00007;  // the viewer's window
constexpr xcb_window_t kRoot = 0x000003AB;

// As xcb hands events out: 32 bytes from the wire, then the full sequence number.
template <typename Event>
std::optional<InputEvent> Read(const Event& event, xcb_window_t window = kWindow) {
  // Event structs differ in size: a focus event has 12 bytes, a generic one 36. Copying the
  // smaller size reads nothing past the source and writes nothing past `generic`, and the zeroing
  // leaves the rest defined.
  xcb_generic_event_t generic{};
  std::memcpy(&generic, &event, std::min(sizeof generic, sizeof event));
  return x11::ReadInput(generic, window, kXkbBase);
}

// An ASSERT_TRUE before each std::get ends the test when the value is missing or of another kind,
// so std::get cannot throw.
TEST(ReadInput, TakesWhatTheTranslationNeedsFromTheXEvents) {
  xcb_button_press_event_t press{};
  press.response_type = XCB_BUTTON_PRESS;
  press.event = kWindow;
  press.detail = 1;
  press.time = 123456;
  // Positions are signed 16-bit numbers; read as unsigned, -7 would come out as 65529.
  press.event_x = -7;
  press.event_y = 300;
  press.root_x = 900;  // the root position is not the window's
  press.state = XCB_MOD_MASK_SHIFT;
  xcb_button_release_event_t release = press;
  // The top bit marks an event made by SendEvent: 5 | 0x80 is 133, and the kind shows again once
  // that bit is masked off.
  release.response_type = XCB_BUTTON_RELEASE | 0x80;  // sent by another client: still input
  xcb_motion_notify_event_t motion{};
  motion.response_type = XCB_MOTION_NOTIFY;
  motion.event = kWindow;
  motion.event_x = 12;
  motion.event_y = 34;
  // Of the bits 0x100, 0x800 and 0x01, Shift and button 4 (X's wheel) have to drop out; button 1
  // alone is left and becomes `held` = 1.
  motion.state = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_4 | XCB_MOD_MASK_SHIFT;
  xcb_key_press_event_t key{};
  key.response_type = XCB_KEY_PRESS;
  key.event = kWindow;
  key.detail = 38;
  key.time = 654321;
  xcb_key_release_event_t key_up = key;
  key_up.response_type = XCB_KEY_RELEASE;
  xcb_focus_in_event_t focus{};
  focus.response_type = XCB_FOCUS_IN;
  focus.event = kWindow;
  xcb_xkb_state_notify_event_t xkb{};
  xkb.response_type = kXkbBase;
  xkb.xkbType = XCB_XKB_STATE_NOTIFY;
  // The three modifier masks differ from each other, as do the three groups, so a swap within
  // either set shows in the checks below.
  xkb.baseMods = 1;
  xkb.latchedMods = 2;
  xkb.lockedMods = 4;
  xkb.baseGroup = 1;
  xkb.latchedGroup = -1;
  xkb.lockedGroup = 3;
  xcb_xkb_map_notify_event_t map{};
  // Same event code as the state report above; xkbType alone tells the two apart.
  map.response_type = kXkbBase;
  map.xkbType = XCB_XKB_MAP_NOTIFY;
  xcb_expose_event_t expose{};
  expose.response_type = XCB_EXPOSE;
  expose.window = kWindow;

  auto read = [](const auto& event) { return Read(event); };
  const auto p = read(press);
  ASSERT_TRUE(p && std::holds_alternative<ButtonEvent>(*p));
  const auto& b = std::get<ButtonEvent>(*p);
  EXPECT_TRUE(b.pressed);
  EXPECT_EQ(b.button, PointerButton::kLeft);
  EXPECT_EQ(b.x, -7);
  EXPECT_EQ(b.y, 300);
  EXPECT_EQ(b.time, 123456u);
  const auto r = read(release);
  ASSERT_TRUE(r && std::holds_alternative<ButtonEvent>(*r));
  EXPECT_FALSE(std::get<ButtonEvent>(*r).pressed);
  const auto m = read(motion);
  ASSERT_TRUE(m && std::holds_alternative<MoveEvent>(*m));
  EXPECT_EQ(std::get<MoveEvent>(*m).x, 12);
  EXPECT_EQ(std::get<MoveEvent>(*m).y, 34);
  EXPECT_EQ(std::get<MoveEvent>(*m).held, std::uint8_t{1});
  const auto k = read(key);
  ASSERT_TRUE(k && std::holds_alternative<KeyEvent>(*k));
  EXPECT_EQ(std::get<KeyEvent>(*k).keycode, 38u);
  EXPECT_EQ(std::get<KeyEvent>(*k).time, 654321u);
  const auto s = read(xkb);
  ASSERT_TRUE(s && std::holds_alternative<ModifiersEvent>(*s));
  const auto& ks = std::get<ModifiersEvent>(*s);
  EXPECT_EQ(ks.depressed, 1u);
  EXPECT_EQ(ks.latched, 2u);
  EXPECT_EQ(ks.locked, 4u);
  EXPECT_EQ(ks.depressed_group, 1u);
  EXPECT_EQ(ks.latched_group, 0xFFFFFFFFu) << "a group of -1 is xkbcommon's to wrap";
  EXPECT_EQ(ks.locked_group, 3u);
  const auto f = read(focus);
  ASSERT_TRUE(f && std::holds_alternative<FocusEvent>(*f));
  EXPECT_TRUE(std::get<FocusEvent>(*f).in);
  // Key releases, keymap changes and window events are no input.
  EXPECT_FALSE(read(key_up).has_value());
  EXPECT_FALSE(read(map).has_value());
  EXPECT_FALSE(read(expose).has_value());
}

// Another client can send the viewer's window any event, naming the root or some other window
// in it; only what names the viewer's own window is its input.
TEST(ReadInput, EventsThatNameAnotherWindowAreNoInputWhateverTheirKind) {
  struct Case {
    const char* name;
    // Builds the event afresh for the window it is given, so one entry can be tried with the
    // viewer's window and with others.
    std::function<std::optional<InputEvent>(xcb_window_t named)> read;
  };
  const auto sent = [](std::uint8_t type) { return static_cast<std::uint8_t>(type | 0x80); };
  const Case cases[] = {
      {"key press",
       [&](xcb_window_t named) {
         xcb_key_press_event_t e{};
         e.response_type = sent(XCB_KEY_PRESS);
         e.detail = 9;  // Esc
         e.root = kRoot;
         e.event = named;
         e.same_screen = 1;
         return Read(e);
       }},
      {"button press",
       [&](xcb_window_t named) {
         xcb_button_press_event_t e{};
         e.response_type = sent(XCB_BUTTON_PRESS);
         e.detail = 1;
         e.root = kRoot;
         e.event = named;
         e.event_x = 200;
         e.event_y = 150;
         return Read(e);
       }},
      {"button release",
       [&](xcb_window_t named) {
         xcb_button_release_event_t e{};
         e.response_type = sent(XCB_BUTTON_RELEASE);
         e.detail = 1;
         e.root = kRoot;
         e.event = named;
         e.event_x = 200;
         e.event_y = 150;
         // X reports the buttons as they were just before the event, so the release of button 1
         // still shows it held.
         e.state = XCB_BUTTON_MASK_1;
         return Read(e);
       }},
      {"pointer move",
       [&](xcb_window_t named) {
         xcb_motion_notify_event_t e{};
         e.response_type = sent(XCB_MOTION_NOTIFY);
         e.root = kRoot;
         e.event = named;
         e.event_x = 258;
         e.event_y = 194;
         return Read(e);
       }},
      {"focus in",
       [&](xcb_window_t named) {
         xcb_focus_in_event_t e{};
         e.response_type = sent(XCB_FOCUS_IN);
         e.event = named;
         return Read(e);
       }},
      {"focus out",
       [&](xcb_window_t named) {
         xcb_focus_out_event_t e{};
         e.response_type = XCB_FOCUS_OUT;
         e.event = named;
         return Read(e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The event must be read when it names the viewer's window; otherwise the refusals below could
    // be due to some other field.
    EXPECT_TRUE(c.read(kWindow).has_value()) << "naming the viewer's window";
    // The root, no window at all (0) and the id next to the viewer's, 0x00A00008, so that a nearly
    // equal id is refused too.
    for (const xcb_window_t other : {kRoot, xcb_window_t{XCB_NONE}, kWindow + 1}) {
      EXPECT_FALSE(c.read(other).has_value()) << "naming window " << other;
    }
  }
}

}  // namespace
}  // namespace orvinade::testing
