// The translation of Wayland input into the handlers of Picture1, as tables of hand-built events:
// keys under keymaps compiled by xkbcommon, as the compositor would send them, key repeat by the
// events' own clock, pointer moves in the user scale, clicks and double-clicks. No compositor is
// involved.
#include "wayland/input_translation.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <vector>

#include "recording_events.hpp"

namespace orvinade::testing {
namespace {

using wayland::ButtonInput;
using wayland::ClockInput;
using wayland::Input;
using wayland::KeyboardLeaveInput;
using wayland::KeyInput;
using wayland::ModifiersInput;
using wayland::MotionInput;
using wayland::PointerEnterInput;
using wayland::PointerLeaveInput;
using wayland::RepeatInfoInput;

// evdev key numbers, as wl_keyboard.key carries them.
constexpr std::uint32_t kEsc = 1, k2 = 3, kMinus = 12, kEqual = 13, kBackspace = 14, kTab = 15,
                        kQ = 16, kY = 21, kRightBrace = 27, kEnter = 28, kA = 30, kS = 31,
                        kLeftShift = 42, kZ = 44, kSlash = 53, kKpAsterisk = 55, kSpace = 57,
                        kF1 = 59, kKpMinus = 74, kKpPlus = 78, kKpEnter = 96, kKpSlash = 98,
                        kUp = 103;
// The masks expected below give the left button 1, right and middle together 6 and all three 7.
// The side button has no bit in the mask.
constexpr std::uint32_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112, kBtnSide = 0x113;

// One deleter serves all three xkbcommon types. The overloads pick the matching unref from the
// pointer's type, so the unique_ptrs below need no further deleters.
struct XkbFree {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// A keyboard state for a keymap compiled from rule names, as a compositor's layout setting gives.
class Keyboard {
 public:
  // A layout may be a comma-separated list, such as "us,ru", which compiles into one keymap with
  // two groups. When compilation fails, both keymap_ and state_ stay null, and callers find out by
  // checking state().
  explicit Keyboard(const char* layout) {
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  // The pointer is borrowed, so the Keyboard has to outlive every TranslationState it is put into.
  // It is not const even from a const Keyboard, because translating modifier events changes the
  // xkb state behind it.
  xkb_state* state() const { return state_.get(); }
  // The modifier mask of one modifier, as wl_keyboard.modifiers carries it.
  std::uint32_t Mask(const char* name) const {
    // The index of the modifier becomes its bit: Shift has index 0 in the standard keymaps and
    // gives mask 1. The keymap must have compiled and must know the name, since the index returned
    // for an unknown name is no valid shift count.
    return 1u << xkb_keymap_mod_get_index(keymap_.get(), name);
  }

 private:
  // Created in its initializer, so it is there when the constructor body compiles the keymap from
  // it.
  std::unique_ptr<xkb_context, XkbFree> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
  std::unique_ptr<xkb_keymap, XkbFree> keymap_;
  std::unique_ptr<xkb_state, XkbFree> state_;
};

// The recorder is new for each call while the state is the caller's. A result therefore holds only
// the calls these inputs caused, yet a key held or a modifier set in one call is still in force in
// the next.
std::vector<Call> Translated(const std::vector<Input>& inputs, wayland::TranslationState& state) {
  RecordingEvents events;
  for (const Input& input : inputs) wayland::Translate(input, state, events);
  return events.calls;
}

// Rows that do not depend on time leave the default, so all their keys carry the same time.
KeyInput Down(std::uint32_t key, std::uint32_t time = 1000) {
  return {time, key, true};
}
KeyInput Up(std::uint32_t key, std::uint32_t time = 1000) {
  return {time, key, false};
}

// The shift mask of the standard keymaps, and the locked group of a second layout.
ModifiersInput Shift(bool on) {
  // All four fields are sent, as depressed, latched and locked modifiers and then the group.
  // Shift(false) thus reports group 0 as well, and Group() below reports that no modifier is down.
  return {on ? 1u : 0u, 0, 0, 0};
}
ModifiersInput Group(std::uint32_t group) {
  return {0, 0, 0, group};
}

// The codes are those of the expected key presses in order. An input that should reach no handler
// simply has no entry among them, so an empty list means silence for the whole row.
struct KeyCase {
  const char* layout;
  std::vector<Input> inputs;
  std::vector<std::int16_t> codes;
};

TEST(WaylandKeyTranslation, TheSameCodesAsOnX11AndNothingForKeysWithout) {
  const KeyCase cases[] = {
      {"us", {Down(kMinus), Down(kSpace), Down(kSlash)}, {'-', ' ', '/'}},
      {"us", {Shift(true), Down(kEqual), Down(k2), Shift(false), Down(kEqual)}, {'+', '@', '='}},
      {"us",
       {Down(kKpPlus), Down(kKpMinus), Down(kKpAsterisk), Down(kKpSlash)},
       {'+', '-', '*', '/'}},
      {"us",
       {Down(kEsc), Down(kEnter), Down(kKpEnter), Down(kBackspace), Down(kTab)},
       {27, 13, 13, 8, 9}},
      // Keys without a character, and releases, reach no handler.
      {"us", {Down(kUp), Down(kF1), Down(kLeftShift), Up(kLeftShift), Up(kA)}, {}},
      {"de",
       {Down(kY), Down(kZ), Down(kRightBrace), Down(kMinus)},
       {'z', 'y', '+', static_cast<std::int16_t>(0xDF)}},
      {"de", {Shift(true), Down(kRightBrace)}, {'*'}},
      {"fr", {Down(kQ), Down(kA), Down(k2)}, {'a', 'q', static_cast<std::int16_t>(0xE9)}},
      // The locked group the compositor reports picks the second layout.
      {"us,ru",
       {Down(kA), Group(1), Down(kA), Group(0), Down(kA)},
       {'a', static_cast<std::int16_t>(0x0444), 'a'}},
  };
  // Keymap and translation state are built anew for each row, so a Shift or a group left on by one
  // row cannot change the codes of the next.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.layout);
    const Keyboard keyboard(c.layout);
    ASSERT_NE(keyboard.state(), nullptr) << "xkbcommon cannot compile " << c.layout;
    wayland::TranslationState state;
    state.keyboard = keyboard.state();
    state.repeat_rate = 0;  // repeat has a table of its own
    std::vector<Call> expected;
    for (const std::int16_t code : c.codes) expected.push_back(KeyPress(code));
    EXPECT_EQ(Translated(c.inputs, state), expected);
  }
}

// The clock input comes 4000 ms after the presses at 1000, well past the default delay of 600 ms.
// It shows that a key pressed without a keymap is not kept for repeating either.
TEST(WaylandKeyTranslation, WithoutAKeymapNoKeyReachesAHandler) {
  wayland::TranslationState state;
  EXPECT_EQ(Translated({Down(kEsc), Down(kA), ClockInput{5000}}, state), std::vector<Call>{});
}

// The codes count the press itself as well as its repeats, so a key that never repeats still gives
// one entry.
struct RepeatCase {
  const char* name;
  std::vector<Input> inputs;
  std::vector<std::int16_t> codes;
};

TEST(WaylandKeyRepeat, AHeldKeyRepeatsByRepeatInfoAndTheEventsTimes) {
  const std::uint32_t t = 50000;
  const std::int16_t a = 'a', s = 's';
  // With the defaults, repeats fall at t + 600, 640, 680 and so on. A clock at t + 679 has seen
  // two of them and one at t + 680 three, which with the press makes four codes. A clock exactly
  // on a repeat delivers it, but a release exactly on one does not: up at t + 640 leaves only the
  // press and the repeat at 600. For the wrap, 0xFFFFFF00 + 600 comes to 344 in 32 bits, so only
  // an unsigned difference of times finds the repeat due.
  const RepeatCase cases[] = {
      // The defaults before repeat_info: 600 ms, then 25 a second.
      {"nothing before the delay", {Down(kA, t), ClockInput{t + 599}}, {a}},
      {"the first repeat at the delay", {Down(kA, t), ClockInput{t + 600}}, {a, a}},
      {"then one every 40 ms",
       {Down(kA, t), ClockInput{t + 600}, ClockInput{t + 679}, ClockInput{t + 680}},
       {a, a, a, a}},
      {"a late pump makes every repeat due",
       {Down(kA, t), ClockInput{t + 600 + 40 * 9}},
       {a, a, a, a, a, a, a, a, a, a, a}},
      {"the compositor's rate and delay",
       {RepeatInfoInput{10, 200}, Down(kA, t), ClockInput{t + 450}},
       {a, a, a, a}},
      {"the release stops it, with the repeats due before it",
       {Down(kA, t), Up(kA, t + 700), ClockInput{t + 5000}},
       {a, a, a, a}},
      {"released at the very moment of a repeat",
       {Down(kA, t), Up(kA, t + 640), ClockInput{t + 5000}},
       {a, a}},
      {"a second key takes over",
       {Down(kA, t), Down(kS, t + 700), ClockInput{t + 1299}, ClockInput{t + 1300}},
       {a, a, a, a, s, s}},
      {"releasing the first key leaves the second repeating",
       {Down(kA, t), Down(kS, t + 100), Up(kA, t + 200), ClockInput{t + 700}},
       {a, s, s}},
      {"rate 0 turns repeat off",
       {RepeatInfoInput{0, 300}, Down(kA, t), ClockInput{t + 5000}},
       {a}},
      {"rate 0 while the key is held stops the repeat",
       {Down(kA, t), ClockInput{t + 600}, RepeatInfoInput{0, 300}, ClockInput{t + 5000},
        Down(kS, t + 5100), ClockInput{t + 9000}},
       {a, a, s}},
      {"losing the focus stops it", {Down(kA, t), KeyboardLeaveInput{}, ClockInput{t + 5000}}, {a}},
      {"modifiers do not repeat", {Down(kLeftShift, t), ClockInput{t + 5000}}, {}},
      {"a repeat takes the modifiers in force",
       {Down(kA, t), Shift(true), ClockInput{t + 600}},
       {a, 'A'}},
      {"the clock wraps while the key is held",
       {Down(kA, 0xFFFFFF00u), ClockInput{0xFFFFFF00u + 600}},
       {a, a}},
  };
  const Keyboard keyboard("us");
  ASSERT_NE(keyboard.state(), nullptr);
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This keymap is shared by all rows, and the modifier events of a row are written into its
    // state. Without the reset, the Shift left down by one row would turn the 'a' of the next into
    // 'A'.
    xkb_state_update_mask(keyboard.state(), 0, 0, 0, 0, 0, 0);
    // A fresh state also brings back the default rate and delay after rows that sent their own
    // repeat_info.
    wayland::TranslationState state;
    state.keyboard = keyboard.state();
    std::vector<Call> expected;
    for (const std::int16_t code : c.codes) expected.push_back(KeyPress(code));
    EXPECT_EQ(Translated(c.inputs, state), expected);
  }
}

// WantsClock() has to follow the held key: false before the press, true while the key is down and
// false again after its release. The calls returned by Translated() do not matter here, only the
// state it leaves.
TEST(WaylandKeyRepeat, OnlyAHeldKeyAsksTheClock) {
  const Keyboard keyboard("us");
  wayland::TranslationState state;
  state.keyboard = keyboard.state();
  EXPECT_FALSE(state.WantsClock());
  Translated({Down(kA, 10)}, state);
  EXPECT_TRUE(state.WantsClock());
  Translated({Up(kA, 20)}, state);
  EXPECT_FALSE(state.WantsClock());
}

// The button and user coordinates are compared only when the move is delivered, so rows for
// refused moves leave them at their defaults.
struct MotionCase {
  double x, y;                      // surface coordinates
  std::vector<std::uint32_t> held;  // buttons pressed before the move
  bool delivered;
  std::int16_t button = 0;
  float user_x = 0, user_y = 0;
};

TEST(WaylandMotionTranslation, MovesOverTheInnerSurfaceOrWithAButtonHeldInTheUserScale) {
  // The user scale starts at surface (2, 2), with 15/512 to a pixel across and 15/384 down. For
  // (258, 194) that is 256 * 15/512 = 7.5 and 192 * 15/384 = 7.5. These values are exact in
  // binary, so the table can state them in full. Without a button, x = 2 and 509 are inside while
  // 1.99 and 510 are not.
  const MotionCase cases[] = {
      {2, 2, {}, true, 0, 0.0f, 0.0f},
      {258, 194, {}, true, 0, 7.5f, 7.5f},
      {509, 383, {}, true, 0, 14.853515625f, 14.8828125f},
      {3, 2, {}, true, 0, 0.029296875f, 0.0f},
      {2, 3, {}, true, 0, 0.0f, 0.0390625f},
      // Between pixels, as a scaled output reports.
      {2.5, 2.5, {}, true, 0, 0.0146484375f, 0.01953125f},
      // The sunken edge is not the inner surface.
      {0, 0, {}, false},
      {1, 50, {}, false},
      {100, 1, {}, false},
      {510, 100, {}, false},
      {511, 383, {}, false},
      {1.99, 100, {}, false},
      // Held buttons: followed beyond the surface with the same formulas.
      {0, 0, {kBtnLeft}, true, 1, -0.05859375f, -0.078125f},
      {510, 100, {kBtnRight, kBtnMiddle}, true, 6, 14.8828125f, 3.828125f},
      {700, 500, {kBtnLeft}, true, 1, 20.44921875f, 19.453125f},
      {-30, -20, {kBtnLeft, kBtnRight, kBtnMiddle}, true, 7, -0.9375f, -0.859375f},
      // A button the handler has no bit for keeps nothing held.
      {600, 200, {kBtnSide}, false},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "surface (" << c.x << ", " << c.y << ")");
    wayland::TranslationState state;
    // The pointer enters well inside the picture before any button goes down, so the presses
    // belong to a pointer that is on the surface.
    std::vector<Input> inputs{PointerEnterInput{100, 100}};
    for (const std::uint32_t button : c.held) inputs.push_back(ButtonInput{10, button, true});
    RecordingEvents events;
    for (const Input& input : inputs) wayland::Translate(input, state, events);
    // Entering is itself delivered as a move. It is dropped here so that only the move under test
    // is compared.
    events.calls.clear();
    wayland::Translate(MotionInput{20, c.x, c.y}, state, events);
    if (c.delivered) {
      EXPECT_EQ(events.calls, std::vector<Call>{MouseMove(c.button, 0, c.user_x, c.user_y)});
    } else {
      EXPECT_EQ(events.calls, std::vector<Call>{});
    }
  }
}

TEST(WaylandMotionTranslation, EnteringIsAMoveAndShiftCtrlAltComeFromTheKeyboard) {
  const Keyboard keyboard("us");
  ASSERT_NE(keyboard.state(), nullptr);
  wayland::TranslationState state;
  state.keyboard = keyboard.state();
  const std::uint32_t shift = keyboard.Mask(XKB_MOD_NAME_SHIFT);
  const std::uint32_t ctrl_alt = keyboard.Mask(XKB_MOD_NAME_CTRL) | keyboard.Mask(XKB_MOD_NAME_ALT);
  const std::uint32_t caps = keyboard.Mask(XKB_MOD_NAME_CAPS);
  // The second argument of each expected move is the modifier mask: 1 for Shift, 6 for Ctrl with
  // Alt, and 0 for a locked Caps. Modifier events give no call of their own, so the four calls are
  // the enter and the three motions.
  EXPECT_EQ(Translated(
                {PointerEnterInput{258, 194}, ModifiersInput{shift, 0, 0, 0},
                 MotionInput{1, 258, 194}, ModifiersInput{ctrl_alt, 0, 0, 0},
                 MotionInput{2, 258, 194}, ModifiersInput{0, 0, caps, 0}, MotionInput{3, 258, 194}},
                state),
            (std::vector<Call>{MouseMove(0, 0, 7.5f, 7.5f), MouseMove(0, 1, 7.5f, 7.5f),
                               MouseMove(0, 6, 7.5f, 7.5f), MouseMove(0, 0, 7.5f, 7.5f)}));
}

// A press or release of the left button at a surface position, with the move that puts the
// pointer there first.
std::vector<Input> PressAt(double x, double y, std::uint32_t time,
                           std::uint32_t button = kBtnLeft) {
  // A button event carries no position, so the click is judged by the motion sent just before it.
  return {MotionInput{time, x, y}, ButtonInput{time, button, true}};
}
std::vector<Input> ReleaseAt(double x, double y, std::uint32_t time,
                             std::uint32_t button = kBtnLeft) {
  return {MotionInput{time, x, y}, ButtonInput{time, button, false}};
}

// Each step is a list because one press or release takes two inputs. The steps are played in order
// on one state.
struct ClickCase {
  const char* name;
  std::vector<std::vector<Input>> steps;
  std::vector<Call> expected;
};

TEST(WaylandClickTranslation, ClicksOnLeftReleasesAndDoubleClicksWithin400Ms) {
  const std::uint32_t t = 100000;
  // A click comes with the release, a double-click already with the second press. The limit runs
  // from press to press: t + 400 still counts and t + 401 starts a new single click. A second
  // press 4 pixels off on both axes is near enough, 5 is too far. From 0xFFFFFF00 to 0x50 is 256 +
  // 80 = 336 ms across the wrap, within the limit. Releases count from 0 up to but not including
  // 512 across and 384 down, so (511.5, 383.5) clicks.
  const ClickCase cases[] = {
      {"one click", {PressAt(200, 150, t), ReleaseAt(200, 150, t + 90)}, {Click()}},
      {"second press at the limit",
       {PressAt(200, 150, t), ReleaseAt(200, 150, t + 90), PressAt(200, 150, t + 400)},
       {Click(), DblClick()}},
      {"second press just past the limit",
       {PressAt(200, 150, t), ReleaseAt(200, 150, t + 90), PressAt(200, 150, t + 401),
        ReleaseAt(200, 150, t + 480)},
       {Click(), Click()}},
      {"near enough",
       {PressAt(200, 150, t), ReleaseAt(201, 150, t + 90), PressAt(204, 146, t + 200)},
       {Click(), DblClick()}},
      {"too far",
       {PressAt(200, 150, t), ReleaseAt(200, 150, t + 90), PressAt(205, 150, t + 200)},
       {Click()}},
      {"the clock wraps between the presses",
       {PressAt(200, 150, 0xFFFFFF00u), ReleaseAt(200, 150, 0xFFFFFF50u), PressAt(200, 150, 0x50)},
       {Click(), DblClick()}},
      {"the release of the second press is no click",
       {PressAt(200, 150, t), ReleaseAt(200, 150, t + 90), PressAt(200, 150, t + 200),
        ReleaseAt(200, 150, t + 260)},
       {Click(), DblClick()}},
      {"a release beyond the surface is no click, so no double-click",
       {PressAt(200, 150, t), ReleaseAt(600, 150, t + 90), PressAt(200, 150, t + 200)},
       {}},
      {"releases beyond every side",
       {PressAt(5, 5, t), ReleaseAt(-1, 5, t + 10), PressAt(5, 5, t + 1000),
        ReleaseAt(5, -0.5, t + 1010), PressAt(5, 5, t + 2000), ReleaseAt(512, 5, t + 2010),
        PressAt(5, 5, t + 3000), ReleaseAt(5, 384, t + 3010)},
       {}},
      {"the edge belongs to the picture area",
       {PressAt(0, 0, t), ReleaseAt(0, 0, t + 10), PressAt(511, 383, t + 2000),
        ReleaseAt(511.5, 383.5, t + 2010)},
       {Click(), Click()}},
      {"other buttons give nothing",
       {PressAt(200, 150, t, kBtnRight), ReleaseAt(200, 150, t + 10, kBtnRight),
        PressAt(200, 150, t + 20, kBtnMiddle), ReleaseAt(200, 150, t + 30, kBtnMiddle)},
       {}},
      {"the pointer left before the release",
       {PressAt(200, 150, t), {PointerLeaveInput{}, ButtonInput{t + 50, kBtnLeft, false}}},
       {}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    wayland::TranslationState state;
    RecordingEvents events;
    wayland::Translate(PointerEnterInput{300, 300}, state, events);
    for (const auto& step : c.steps) {
      for (const Input& input : step) wayland::Translate(input, state, events);
    }
    // The enter and the motion before each button are recorded as moves too. They are filtered
    // out, with the order of the rest kept, so the table lists clicks and double-clicks only.
    std::vector<Call> clicks;
    for (const Call& call : events.calls) {
      if (call.kind != Call::kMouseMove) clicks.push_back(call);
    }
    EXPECT_EQ(clicks, c.expected);
  }
}

}  // namespace
}  // namespace orvinade::testing
