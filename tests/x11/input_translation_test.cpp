// The translation of X input into the handlers of Picture1, as tables of hand-built events: keys
// under real keymaps compiled by xkbcommon, clicks and double-clicks by the server's clock,
// pointer moves in the user scale. No server is involved.
#include "x11/input_translation.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording_events.hpp"
#include "x11/xcb_xkb.hpp"

namespace orvinade::testing {
namespace {

using x11::ButtonInput;
using x11::FocusInput;
using x11::Input;
using x11::KeyboardStateInput;
using x11::KeyInput;
using x11::MotionInput;

// X keycodes of the evdev rules: the kernel's key number plus 8.
constexpr std::uint8_t Evdev(int key) {
  // Esc is key 1 and so keycode 9; the largest key used here, 103, gives 111, well within the 8
  // bits of an X keycode.
  return static_cast<std::uint8_t>(key + 8);
}
// The names tell where a key sits on a US keyboard, not what it types: kY is keycode 29 under any
// layout and gives 'z' under the German one.
constexpr std::uint8_t kEsc = Evdev(1), k2 = Evdev(3), kMinus = Evdev(12), kEqual = Evdev(13),
                       kBackspace = Evdev(14), kTab = Evdev(15), kQ = Evdev(16), kY = Evdev(21),
                       kRightBrace = Evdev(27), kEnter = Evdev(28), kA = Evdev(30),
                       kGrave = Evdev(41), kLeftShift = Evdev(42), kZ = Evdev(44),
                       kKpAsterisk = Evdev(55), kSpace = Evdev(57), kF1 = Evdev(59),
                       kKpMinus = Evdev(74), kKpPlus = Evdev(78), kKpEnter = Evdev(96),
                       kKpSlash = Evdev(98), kUp = Evdev(103), kSlash = Evdev(53);

// One deleter for the three xkbcommon types, chosen by overload. Each unref drops one reference,
// and unique_ptr does not call it for a null pointer, so a keymap that failed to compile needs no
// special care.
struct XkbFree {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// A keyboard state for a keymap compiled from rule names, as a desktop's layout setting gives.
class Keyboard {
 public:
  // A layout that does not compile leaves both the keymap and the state null instead of throwing;
  // a test has to check state() before it relies on the keyboard.
  explicit Keyboard(const char* layout, const char* variant = "") {
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  // Takes a std::string so that it differs from the constructor above. A bare string literal would
  // pick that one and be read as a layout name, so a caller with keymap text must wrap it in
  // std::string.
  explicit Keyboard(const std::string& keymap_text) {
    keymap_.reset(xkb_keymap_new_from_string(context_.get(), keymap_text.c_str(),
                                             XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  // The pointer is borrowed: the Keyboard has to outlive any TranslationState that holds it.
  xkb_state* state() const { return state_.get(); }

 private:
  // The context is made by its member initializer, before either constructor body compiles a
  // keymap in it. Members are destroyed in reverse order, so the state goes first and the context
  // last.
  std::unique_ptr<xkb_context, XkbFree> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
  std::unique_ptr<xkb_keymap, XkbFree> keymap_;
  std::unique_ptr<xkb_state, XkbFree> state_;
};

// Runs the inputs in order through one state and one recorder. What an input leaves in `state`
// reaches the next ones, which is how a press, its release and a second press come to count
// together. An input that calls no handler leaves no trace in the result.
std::vector<Call> Translated(const std::vector<Input>& inputs, x11::TranslationState& state) {
  RecordingEvents events;
  for (const Input& input : inputs) x11::Translate(input, state, events);
  return events.calls;
}

// The server's report of the keyboard, as an input of its own between keys. It holds until the
// next report: after Mods(kShift) both the "=" and the "2" key come out shifted, and Mods(0) ends
// that. As the group defaults to 0, Mods(0) also goes back to the first layout.
KeyboardStateInput Mods(std::uint8_t base, std::uint8_t locked_group = 0) {
  KeyboardStateInput s;
  s.base_mods = base;
  s.locked_group = locked_group;
  return s;
}

constexpr std::uint8_t kShift = XCB_MOD_MASK_SHIFT;

struct KeyCase {
  const char* layout;
  std::vector<Input> inputs;
  // The codes of the whole row in the order of the calls. Inputs without a character leave no gap,
  // so this list can be shorter than `inputs`, or empty.
  std::vector<std::int16_t> codes;
};

TEST(KeyTranslation, EveryCharacterTheLayoutGivesAndNothingForKeysWithout) {
  // Most rows set no modifiers and so read the unshifted level of the first layout. In the
  // two-layout rows Mods(0, 1) locks the second group: the A key then gives 0x0444, while Esc and
  // the keypad plus still give 27 and '+', so those commands work whichever layout is active.
  const KeyCase cases[] = {
      // The command characters on a US keyboard, main block and keypad.
      {"us", {KeyInput{kMinus}, KeyInput{kSpace}, KeyInput{kSlash}}, {'-', ' ', '/'}},
      {"us",
       {Mods(kShift), KeyInput{kEqual}, KeyInput{k2}, Mods(0), KeyInput{kEqual}},
       {'+', '@', '='}},
      {"us",
       {KeyInput{kKpPlus}, KeyInput{kKpMinus}, KeyInput{kKpAsterisk}, KeyInput{kKpSlash}},
       {'+', '-', '*', '/'}},
      // Control characters.
      {"us",
       {KeyInput{kEsc}, KeyInput{kEnter}, KeyInput{kKpEnter}, KeyInput{kBackspace}, KeyInput{kTab}},
       {27, 13, 13, 8, 9}},
      // Keys that give no character reach no handler.
      {"us", {KeyInput{kUp}, KeyInput{kF1}, KeyInput{kLeftShift}}, {}},
      {"us", {KeyInput{kA}, KeyInput{kY}, KeyInput{kZ}, KeyInput{kQ}}, {'a', 'y', 'z', 'q'}},
      // German: Y and Z change places, "+" has a key of its own, "ß" is a 16-bit code, and the
      // dead circumflex gives nothing by itself.
      {"de",
       {KeyInput{kY}, KeyInput{kZ}, KeyInput{kRightBrace}, KeyInput{kMinus}},
       {'z', 'y', '+', static_cast<std::int16_t>(0xDF)}},
      {"de", {Mods(kShift), KeyInput{kRightBrace}, KeyInput{k2}}, {'*', '"'}},
      {"de", {KeyInput{kGrave}}, {}},
      // French AZERTY.
      {"fr",
       {KeyInput{kQ}, KeyInput{kA}, KeyInput{k2}},
       {'a', 'q', static_cast<std::int16_t>(0xE9)}},
      // Two layouts: the locked group the server reports picks the Cyrillic one.
      {"us,ru",
       {KeyInput{kA}, Mods(0, 1), KeyInput{kA}, Mods(0, 0), KeyInput{kA}},
       {'a', static_cast<std::int16_t>(0x0444), 'a'}},
      {"us,ru", {Mods(0, 1), KeyInput{kEsc}, KeyInput{kKpPlus}}, {27, '+'}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.layout);
    // Keyboard and translation state are made anew for each row, so Shift or a locked group left
    // by one row cannot change the next.
    const Keyboard keyboard(c.layout);
    // A failure here ends the whole test, rows after this one included, because a null state would
    // give no codes and hide the real cause.
    ASSERT_NE(keyboard.state(), nullptr) << "xkbcommon cannot compile " << c.layout;
    x11::TranslationState state;
    // The state borrows from `keyboard`, which is declared before it and therefore destroyed after
    // it.
    state.keyboard = keyboard.state();
    std::vector<Call> expected;
    for (const std::int16_t code : c.codes) expected.push_back(KeyPress(code));
    EXPECT_EQ(Translated(c.inputs, state), expected);
  }
}

TEST(KeyTranslation, CharactersBeyondTheSixteenBitRangeGiveOneReplacementCode) {
  // Redefines the A key with two levels: U+1F600 plain, U+20AC with Shift. The first is 128512,
  // beyond the 65535 that 16 bits can hold; the second is 8364 and fits. The rest of the keymap
  // comes from the included standard parts.
  const Keyboard keyboard(std::string(R"(xkb_keymap {
    xkb_keycodes { include "evdev" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { include "pc+us" key <AC01> { [ U1F600, U20AC ] }; };
  };)"));
  ASSERT_NE(keyboard.state(), nullptr);
  x11::TranslationState state;
  state.keyboard = keyboard.state();
  // The replacement code -3 has the bits of 0xFFFD, Unicode's replacement character, in a signed
  // 16-bit number: 65533 - 65536 = -3. One call is expected, not the two halves of a surrogate
  // pair. The Euro sign after it shows that a character that fits passes unchanged.
  EXPECT_EQ(Translated({KeyInput{kA}, Mods(kShift), KeyInput{kA}}, state),
            (std::vector<Call>{KeyPress(-3), KeyPress(static_cast<std::int16_t>(0x20AC))}));
}

TEST(KeyTranslation, WithoutAKeyboardStateNoKeyReachesAHandler) {
  // `keyboard` is left unset. The modifier report between the two keys has to be survived as well,
  // since it too would go to the keyboard state.
  x11::TranslationState state;
  EXPECT_EQ(Translated({KeyInput{kEsc}, Mods(kShift), KeyInput{kA}}, state), std::vector<Call>{});
}

ButtonInput Press(int x, int y, std::uint32_t time, std::uint8_t button = 1) {
  // The mask before the time is 0 because X reports the buttons as they were before the event:
  // none is down yet at a first press. The casts let the tables use plain ints, which braces would
  // otherwise refuse to narrow.
  return {true, button, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, time};
}
ButtonInput Release(int x, int y, std::uint32_t time, std::uint8_t button = 1) {
  // Here the mask has button 1 set, for the same reason: at its own release the button still
  // counts as down.
  return {
      false, button, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), XCB_BUTTON_MASK_1,
      time};
}

struct ClickCase {
  const char* name;
  // The longest time between two presses that still makes a double-click, the limit included: with
  // 400, a second press at t + 400 counts and one at t + 401 does not.
  std::uint32_t double_click_ms;
  std::vector<Input> inputs;
  // The calls in order. A Click belongs to a release and a DblClick to a second press, so a row
  // that ends on a press can still end with a DblClick.
  std::vector<Call> expected;
};

// Time and distance are measured from press to press. In "second press just past the limit" the
// second press comes 401 ms after the first press but 311 ms after the release, and gives no
// DblClick. In "near enough" it lies 4 pixels away in both directions and counts; 5 pixels in one
// direction are too far.
TEST(ClickTranslation, ClicksOnLeftReleasesAndDoubleClicksByTheServersClock) {
  // Any start would do, since differences alone count. They are taken in unsigned 32-bit
  // arithmetic, so the row where the clock wraps works too: 0x50 - 0xFFFFFF00 is 0x150, or 336 ms,
  // below its limit of 400.
  const std::uint32_t t = 100000;
  // The picture area is 512 × 384: (511, 383) is inside, x = 512 or y = 384 is outside. A
  // double-click uses up its pair, so a third press 100 ms after the second starts a new click. A
  // press in the margin also breaks a pair: in the row where its release is lost, the last press
  // is 200 ms after the first at the same spot, yet gives no DblClick.
  const ClickCase cases[] = {
      {"one click", 400, {Press(200, 150, t), Release(200, 150, t + 90)}, {Click()}},
      {"second press 300 ms after the first",
       400,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 300)},
       {Click(), DblClick()}},
      {"second press at the limit",
       400,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 400)},
       {Click(), DblClick()}},
      {"second press just past the limit",
       400,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 401),
        Release(200, 150, t + 480)},
       {Click(), Click()}},
      {"the desktop's shorter time",
       250,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 300)},
       {Click()}},
      {"the desktop's longer time",
       900,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 850)},
       {Click(), DblClick()}},
      {"near enough",
       400,
       {Press(200, 150, t), Release(201, 150, t + 90), Press(204, 146, t + 200)},
       {Click(), DblClick()}},
      {"too far",
       400,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(205, 150, t + 200)},
       {Click()}},
      {"the server's clock wraps between the presses",
       400,
       {Press(200, 150, 0xFFFFFF00u), Release(200, 150, 0xFFFFFF50u), Press(200, 150, 0x50)},
       {Click(), DblClick()}},
      {"the release of the second press is no click",
       400,
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 200),
        Release(200, 150, t + 260)},
       {Click(), DblClick()}},
      {"a third press starts afresh",
       400,
       {Press(200, 150, t), Release(200, 150, t + 50), Press(200, 150, t + 100),
        Release(200, 150, t + 150), Press(200, 150, t + 200), Release(200, 150, t + 250),
        Press(200, 150, t + 300)},
       {Click(), DblClick(), Click(), DblClick()}},
      {"first release outside the window: no click, so no double-click",
       400,
       {Press(200, 150, t), Release(600, 150, t + 90), Press(200, 150, t + 200)},
       {}},
      {"releases outside on every side",
       400,
       {Press(5, 5, t), Release(-1, 5, t + 10), Press(5, 5, t + 1000), Release(5, -1, t + 1010),
        Press(5, 5, t + 2000), Release(512, 5, t + 2010), Press(5, 5, t + 3000),
        Release(5, 384, t + 3010)},
       {}},
      {"the edge belongs to the picture area",
       400,
       {Press(0, 0, t), Release(0, 0, t + 10), Press(511, 383, t + 2000),
        Release(511, 383, t + 2010)},
       {Click(), Click()}},
      // A window manager that made the window larger leaves a margin beyond the client area.
      {"releases in the margin of a larger window",
       400,
       {Press(500, 300, t), Release(540, 300, t + 10), Press(500, 300, t + 1000),
        Release(500, 420, t + 1010)},
       {}},
      {"second press in the margin",
       400,
       {Press(510, 380, t), Release(510, 380, t + 10), Press(512, 383, t + 100)},
       {Click()}},
      // A click takes a press and a release on the picture area.
      {"a press in the margin released over the picture",
       400,
       {Press(540, 300, t), Release(300, 200, t + 10), Press(500, 420, t + 1000),
        Release(500, 300, t + 1010), Press(5, 384, t + 2000), Release(5, 383, t + 2010)},
       {}},
      {"after a click, a press in the margin released over the picture",
       400,
       {Press(200, 150, t), Release(200, 150, t + 50), Press(600, 150, t + 100),
        Release(200, 150, t + 150), Press(200, 150, t + 200)},
       {Click()}},
      {"a press in the margin, its release lost, comes between the presses of a double-click",
       400,
       {Press(200, 150, t), Release(200, 150, t + 50), Press(600, 150, t + 100),
        Press(200, 150, t + 200)},
       {Click()}},
      {"a release without its press", 400, {Release(200, 150, t)}, {}},
      // The click that gives the window the focus counts like any other.
      {"first click after a focus change",
       400,
       {FocusInput{false}, FocusInput{true}, Press(200, 150, t), Release(200, 150, t + 60)},
       {Click()}},
      {"double-click on a window that just got the focus",
       400,
       {FocusInput{true}, Press(200, 150, t), Release(200, 150, t + 60), FocusInput{true},
        Press(200, 150, t + 300)},
       {Click(), DblClick()}},
      {"other buttons give nothing",
       400,
       {Press(200, 150, t, 3), Release(200, 150, t + 10, 3), Press(200, 150, t + 20, 3),
        Press(200, 150, t + 30, 2), Release(200, 150, t + 40, 2), Press(200, 150, t + 50, 4),
        Release(200, 150, t + 60, 5)},
       {}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each row, as a click remembered from the row before could pair with this
    // row's first press. The keyboard stays unset; clicks do not need one.
    x11::TranslationState state;
    state.double_click_ms = c.double_click_ms;
    EXPECT_EQ(Translated(c.inputs, state), c.expected);
  }
}

struct MotionCase {
  int x, y;             // window pixels
  std::uint16_t state;  // X's modifier and button mask
  // When false, no call at all is expected and the fields below are not looked at, so such rows
  // leave them out.
  bool delivered;
  // Bit masks in the handler's own numbering, not X's: the left button is 1 and all three together
  // 7; Shift is 1, Ctrl with Alt 6.
  std::int16_t button = 0, shift = 0;
  // The user scale has 15 units across 512 pixels and 15 down 384, counted from window pixel (2,
  // 2). For (258, 194): 256 × 15 / 512 = 7.5 and 192 × 15 / 384 = 7.5. The results are sums of
  // powers of two that a float holds exactly, so comparing them for equality works.
  float user_x = 0, user_y = 0;
};

TEST(MotionTranslation, MovesOverTheInnerSurfaceOrWithAButtonHeldInTheUserScale) {
  // X's bits are 0x100, 0x200 and 0x400. They have to be mapped, not just shifted down in a block
  // with the wheel's bits, which must not count as held buttons.
  constexpr std::uint16_t left = XCB_BUTTON_MASK_1, middle = XCB_BUTTON_MASK_2,
                          right = XCB_BUTTON_MASK_3;
  // Without a button held, x must lie in 2 to 509, while y = 400 is still delivered: the inner
  // surface reaches below the window's 384 rows, though not as far as 766. With a button held the
  // position does not matter, and the scale simply runs on: x = -30 gives -32 × 15 / 512 =
  // -0.9375. A wheel bit alone does not have that effect, as the last row shows.
  const MotionCase cases[] = {
      {2, 2, 0, true, 0, 0, 0.0f, 0.0f},
      {258, 194, 0, true, 0, 0, 7.5f, 7.5f},
      {509, 383, 0, true, 0, 0, 14.853515625f, 14.8828125f},
      {3, 2, 0, true, 0, 0, 0.029296875f, 0.0f},
      {2, 3, 0, true, 0, 0, 0.0f, 0.0390625f},
      // The sunken edge is not the inner surface.
      {0, 0, 0, false},
      {1, 50, 0, false},
      {100, 1, 0, false},
      {510, 100, 0, false},
      {511, 383, 0, false},
      // The margin of a window made larger: beside the picture area nothing, below the window
      // the inner surface goes on.
      {600, 200, 0, false},
      {100, 400, 0, true, 0, 0, 2.87109375f, 15.546875f},
      {100, 766, 0, false},
      // Held buttons: followed beyond the inner surface with the same formulas.
      {0, 0, left, true, 1, 0, -0.05859375f, -0.078125f},
      {510, 100, right | middle, true, 6, 0, 14.8828125f, 3.828125f},
      {700, 500, left, true, 1, 0, 20.44921875f, 19.453125f},
      {-30, -20, left | right | middle, true, 7, 0, -0.9375f, -0.859375f},
      // Shift, Ctrl and Alt are passed on; the locks and the wheel "buttons" are not.
      {258, 194, XCB_MOD_MASK_SHIFT, true, 0, 1, 7.5f, 7.5f},
      {258, 194, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, true, 0, 6, 7.5f, 7.5f},
      {258, 194, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_4, true, 0, 0, 7.5f, 7.5f},
      {600, 200, XCB_BUTTON_MASK_4, false},
  };
  for (const MotionCase& c : cases) {
    // The leading :: is needed: inside orvinade::testing a plain `testing` would name this
    // namespace and not GoogleTest's.
    SCOPED_TRACE(::testing::Message() << "window (" << c.x << ", " << c.y << ") state " << c.state);
    // No press is sent first, so a held button is known from the mask in the move itself and not
    // from earlier inputs.
    x11::TranslationState state;
    const auto calls = Translated(
        {MotionInput{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), c.state}},
        state);
    if (c.delivered) {
      EXPECT_EQ(calls, std::vector<Call>{MouseMove(c.button, c.shift, c.user_x, c.user_y)});
    } else {
      EXPECT_EQ(calls, std::vector<Call>{});
    }
  }
}

// Must match between the response_type of the XKB events below and the call of ReadInput. It lies
// above the codes of X's core events, so neither can be mistaken for the other.
constexpr std::uint8_t kXkbBase = 85;
constexpr xcb_window_t kWindow = 0x00A00007;  // the viewer's window
constexpr xcb_window_t kRoot = 0x000003AB;

// As xcb hands events out: 32 bytes from the wire, then the full sequence number.
template <typename Event>
std::optional<Input> Read(const Event& event, xcb_window_t window = kWindow) {
  // Zeroed first because some events, such as focus and expose, are shorter than the generic
  // struct. The copy stops at the smaller size, and copying bytes avoids reading one struct type
  // through a pointer to another.
  xcb_generic_event_t generic{};
  std::memcpy(&generic, &event, std::min(sizeof generic, sizeof event));
  return x11::ReadInput(generic, window, kXkbBase);
}

// Reading only picks fields out of the event; buttons, masks and keycodes stay in X's numbering
// here, and the tests above cover what Translate makes of them.
TEST(ReadInput, TakesWhatTheTranslationNeedsFromTheXEvents) {
  xcb_button_press_event_t press{};
  press.response_type = XCB_BUTTON_PRESS;
  press.event = kWindow;
  press.detail = 1;
  press.time = 123456;
  press.event_x = -7;
  press.event_y = 300;
  press.root_x = 900;  // the root position is not the window's
  press.state = XCB_MOD_MASK_SHIFT;
  // xcb declares the release as the same struct as the press, so a copy with another response_type
  // is a complete release event. The key events below rely on this too.
  xcb_button_release_event_t release = press;
  release.response_type = XCB_BUTTON_RELEASE | 0x80;  // sent by another client: still input
  xcb_motion_notify_event_t motion{};
  motion.response_type = XCB_MOTION_NOTIFY;
  motion.event = kWindow;
  motion.event_x = 12;
  motion.event_y = 34;
  motion.state = XCB_BUTTON_MASK_1;
  xcb_key_press_event_t key{};
  key.response_type = XCB_KEY_PRESS;
  key.event = kWindow;
  key.detail = 38;
  xcb_key_release_event_t key_up = key;
  key_up.response_type = XCB_KEY_RELEASE;
  xcb_focus_in_event_t focus{};
  focus.response_type = XCB_FOCUS_IN;
  // Focus events keep their window in `event`, like button and key events, whereas the expose
  // event below has a field called `window`.
  focus.event = kWindow;
  xcb_xkb_state_notify_event_t xkb{};
  xkb.response_type = kXkbBase;
  xkb.xkbType = XCB_XKB_STATE_NOTIFY;
  xkb.baseMods = 1;
  xkb.latchedMods = 2;
  xkb.lockedMods = 4;
  xkb.baseGroup = 1;
  xkb.latchedGroup = 0;
  xkb.lockedGroup = 3;
  xcb_xkb_map_notify_event_t map{};
  // Shares its event code with the state report; a reader that ignored xkbType would take a keymap
  // change for new modifiers.
  map.response_type = kXkbBase;
  map.xkbType = XCB_XKB_MAP_NOTIFY;
  xcb_expose_event_t expose{};
  expose.response_type = XCB_EXPOSE;
  expose.window = kWindow;

  auto read = [](const auto& event) { return Read(event); };
  const auto p = read(press);
  ASSERT_TRUE(p && std::holds_alternative<ButtonInput>(*p));
  const auto& b = std::get<ButtonInput>(*p);
  EXPECT_TRUE(b.press);
  EXPECT_EQ(b.button, 1);
  EXPECT_EQ(b.x, -7);
  EXPECT_EQ(b.y, 300);
  EXPECT_EQ(b.time, 123456u);
  // The mask comes through untouched, Shift included; so does the button mask of the move below,
  // which stays 0x100.
  EXPECT_EQ(b.state, XCB_MOD_MASK_SHIFT);
  const auto r = read(release);
  ASSERT_TRUE(r && std::holds_alternative<ButtonInput>(*r));
  EXPECT_FALSE(std::get<ButtonInput>(*r).press);
  const auto m = read(motion);
  ASSERT_TRUE(m && std::holds_alternative<MotionInput>(*m));
  EXPECT_EQ(std::get<MotionInput>(*m).x, 12);
  EXPECT_EQ(std::get<MotionInput>(*m).y, 34);
  EXPECT_EQ(std::get<MotionInput>(*m).state, XCB_BUTTON_MASK_1);
  const auto k = read(key);
  ASSERT_TRUE(k && std::holds_alternative<KeyInput>(*k));
  EXPECT_EQ(std::get<KeyInput>(*k).keycode, 38);
  const auto s = read(xkb);
  ASSERT_TRUE(s && std::holds_alternative<KeyboardStateInput>(*s));
  const auto& ks = std::get<KeyboardStateInput>(*s);
  EXPECT_EQ(ks.base_mods, 1);
  EXPECT_EQ(ks.latched_mods, 2);
  EXPECT_EQ(ks.locked_mods, 4);
  EXPECT_EQ(ks.base_group, 1);
  EXPECT_EQ(ks.locked_group, 3);
  const auto f = read(focus);
  ASSERT_TRUE(f && std::holds_alternative<FocusInput>(*f));
  EXPECT_TRUE(std::get<FocusInput>(*f).in);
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
    // A function and not a finished event, because the loop below needs the same event naming four
    // different windows in turn.
    std::function<std::optional<Input>(xcb_window_t named)> read;
  };
  // Sets the bit that marks an event as sent by a client. The cast is needed because | turns its
  // operands into int.
  const auto sent = [](std::uint8_t type) { return static_cast<std::uint8_t>(type | 0x80); };
  const Case cases[] = {
      {"key press",
       [&](xcb_window_t named) {
         xcb_key_press_event_t e{};
         e.response_type = sent(XCB_KEY_PRESS);
         e.detail = 9;  // Esc
         // `root` is kRoot whichever window is named, so a reader that compared this field instead
         // of `event` would fail on the viewer's own window.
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
         // Left without the sent bit, so the table also covers an event that looks as if it came
         // from the server itself.
         e.response_type = XCB_FOCUS_OUT;
         e.event = named;
         return Read(e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that the event is complete and readable, so that `event` is the one thing left to
    // explain the refusals that follow.
    EXPECT_TRUE(c.read(kWindow).has_value()) << "naming the viewer's window";
    // XCB_NONE is 0 and needs the cast because the list must have a single type. kWindow + 1
    // differs in the last digits only, which catches a comparison of part of the id.
    for (const xcb_window_t other : {kRoot, xcb_window_t{XCB_NONE}, kWindow + 1}) {
      EXPECT_FALSE(c.read(other).has_value()) << "naming window " << other;
    }
  }
}

}  // namespace
}  // namespace orvinade::testing
