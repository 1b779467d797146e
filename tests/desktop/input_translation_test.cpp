// The one translation of input into the handlers of Picture1, each table's cases fed twice: as X
// events through the X reader and as Wayland events through the seat's reader, into the one
// delivery, with keymaps compiled by xkbcommon. A case that one protocol cannot express runs on
// the other alone. No server is involved.
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/input_delivery.hpp"
#include "desktop/xkb_context.hpp"
#include "recording_events.hpp"
#include "wayland/seat_reader.hpp"
#include "x11/input_reader.hpp"
#include "x11/xcb_xkb.hpp"

namespace orvinade::testing {
namespace {

// A keyboard state for a keymap compiled from rule names, as a desktop's layout setting gives, or
// from a keymap's text.
class Keyboard final : public desktop::KeyboardSource {
 public:
  // A layout may be a list: "us,ru" compiles into one keymap with group 0 for the first and group
  // 1 for the second. If the keymap does not compile, state_ stays null and ok() says so, which
  // the tests ask before they feed a key.
  explicit Keyboard(const char* layout) {
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  // Takes a whole keymap as text, for symbols that the stock layouts do not have on the wanted
  // key. It fails the same way as the other constructor, with ok() false.
  explicit Keyboard(const std::string& text) {
    keymap_.reset(xkb_keymap_new_from_string(
        context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  bool ok() const { return state_ != nullptr; }
  // Hands out the same state at each call and keeps ownership of it. Modifiers and groups set
  // during one step are therefore still in force at the next.
  xkb_state* Fresh() override { return state_.get(); }

 private:
  // Initialized before either constructor body runs, which both need it to compile their keymap.
  desktop::XkbContextPtr context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
  desktop::XkbKeymapPtr keymap_;
  desktop::XkbStatePtr state_;
};

// No keymap has come yet.
class NoKeyboard final : public desktop::KeyboardSource {
 public:
  xkb_state* Fresh() override { return nullptr; }
};

// One step of a case, in the terms both protocols share. Keys are evdev's key numbers, positions
// window pixels, masks X's (the standard keymaps give Wayland's modifiers the same bits).
struct Step {
  // The kinds down to kClock can be fed through either protocol. Those after it make XFeeder
  // report a failure, so a case that uses them has to be marked Only::kWayland.
  enum Kind {
    kKey,
    kKeyUp,
    kModifiers,
    kMove,
    kPress,
    kRelease,
    kFocus,
    kClock,
    // Wayland's alone:
    kRepeatInfo,
    kLeave,
    kEnterDecoration,
    kEnter,
  } kind;
  // Milliseconds in 32 bits, which wrap as the servers' clocks do. The helpers below fill this and
  // the next fields by position, so reordering them would silently change what the helpers build.
  std::uint32_t time = 0;
  std::uint32_t key = 0;  // or the button: BTN_LEFT and the like
  // Fractions survive only on the Wayland side; XFeeder cuts them to whole pixels, as X's core
  // events carry integers.
  double x = 0, y = 0;
  // The modifiers held down, the modifiers locked, and the layout group counted from 0.
  std::uint32_t depressed = 0, locked = 0, group = 0;
  // Repeats per second and milliseconds before the first one, as wl_keyboard's repeat_info gives
  // them.
  std::int32_t rate = 0, delay = 0;
  bool in = false;
};

Step Key(std::uint32_t key, std::uint32_t time = 1000) {
  return {Step::kKey, time, key};
}
Step KeyUp(std::uint32_t key, std::uint32_t time = 1000) {
  return {Step::kKeyUp, time, key};
}
// Describes the whole modifier state and not a change to it: whatever is left out is off after
// this step.
Step Mods(std::uint32_t depressed, std::uint32_t locked = 0, std::uint32_t group = 0) {
  Step step{Step::kModifiers};
  step.depressed = depressed;
  step.locked = locked;
  step.group = group;
  return step;
}
// Since Mods replaces everything, Shift(false) also clears locks and returns to group 0, and
// Shift(true) cannot be combined with an earlier Group.
Step Shift(bool on) {
  return Mods(on ? XCB_MOD_MASK_SHIFT : 0);
}
// Group(1) picks the second layout of a list such as "us,ru"; no modifier stays on with it.
Step Group(std::uint32_t group) {
  return Mods(0, 0, group);
}
// The time stays 0, because neither feeder passes a time along with a move.
Step Move(double x, double y) {
  return {Step::kMove, 0, 0, x, y};
}
Step Press(double x, double y, std::uint32_t time, std::uint32_t button = BTN_LEFT) {
  return {Step::kPress, time, button, x, y};
}
Step Release(double x, double y, std::uint32_t time, std::uint32_t button = BTN_LEFT) {
  return {Step::kRelease, time, button, x, y};
}
Step Focus(bool in) {
  Step step{Step::kFocus};
  step.in = in;
  return step;
}
// No input at all, only the word that it is now this late. It is what makes the repeats of a held
// key fall due in a case without further events.
Step Clock(std::uint32_t now) {
  return {Step::kClock, now};
}
Step RepeatInfo(std::int32_t rate, std::int32_t delay) {
  Step step{Step::kRepeatInfo};
  step.rate = rate;
  step.delay = delay;
  return step;
}
Step Leave() {
  return {Step::kLeave};
}
Step Enter(double x, double y) {
  return {Step::kEnter, 0, 0, x, y};
}
// The position is in the decoration's own coordinates, so the same numbers may look like a place
// on the picture. The cases rely on that to show that the surface is looked at and not just the
// position.
Step EnterDecoration(double x, double y) {
  return {Step::kEnterDecoration, 0, 0, x, y};
}

enum class Protocol { kX, kWayland };
const char* Name(Protocol protocol) {
  return protocol == Protocol::kX ? "as X events" : "as Wayland events";
}
enum class Only { kBoth, kX, kWayland };
// The protocols a case runs on. kBoth goes through the default branch, which also gives the
// function a value for every path.
std::vector<Protocol> ProtocolsFor(Only only) {
  switch (only) {
    case Only::kX:
      return {Protocol::kX};
    case Only::kWayland:
      return {Protocol::kWayland};
    default:
      return {Protocol::kX, Protocol::kWayland};
  }
}

// The server assigns an extension its event numbers, so the reader takes this base as an argument.
// Read passes the same constant that Feed writes into response_type. Extension events start at 64,
// so 85 cannot be taken for a core event.
constexpr std::uint8_t kXkbBase = 85;
// Written into the events and handed to ReadInput as the window to look for; the two must agree
// for input to be taken as this window's.
constexpr xcb_window_t kWindow = 0x00A00007;

// Feeds steps as X events: the held buttons go with every move and button event in X's mask, as
// the server keeps them.
class XFeeder {
 public:
  // Builds the event struct for one step and passes it through Read, so the X reader decodes it
  // just as it would one from the server. Fields a step has no value for stay zero from the empty
  // braces.
  void Feed(const Step& step, desktop::InputDelivery& delivery, FormEvents& events) {
    switch (step.kind) {
      case Step::kKey:
      case Step::kKeyUp: {
        xcb_key_press_event_t e{};
        e.response_type = step.kind == Step::kKey ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        e.event = kWindow;
        // X keycodes are evdev's numbers moved up by 8: KEY_A is 30 and goes out as 38.
        e.detail = static_cast<std::uint8_t>(step.key + 8);
        e.time = step.time;
        return Read(e, delivery, events);
      }
      case Step::kModifiers: {
        // Keyboard state reaches the reader as XKB's own event and not through the state field of
        // key events, which stays zero above. Only the held modifiers, the locks and the locked
        // group are set here; the combined fields are left at zero.
        xcb_xkb_state_notify_event_t e{};
        e.response_type = kXkbBase;
        e.xkbType = XCB_XKB_STATE_NOTIFY;
        e.baseMods = static_cast<std::uint8_t>(step.depressed);
        e.lockedMods = static_cast<std::uint8_t>(step.locked);
        e.lockedGroup = static_cast<std::uint8_t>(step.group);
        return Read(e, delivery, events);
      }
      case Step::kMove: {
        xcb_motion_notify_event_t e{};
        e.response_type = XCB_MOTION_NOTIFY;
        e.event = kWindow;
        // The cast cuts towards zero: 1.99 would become 1 and -0.5 would become 0, a different
        // pixel. Cases with fractions are therefore kept to Wayland.
        e.event_x = static_cast<std::int16_t>(step.x);
        e.event_y = static_cast<std::int16_t>(step.y);
        e.state = held_;
        return Read(e, delivery, events);
      }
      case Step::kPress:
      case Step::kRelease: {
        const bool press = step.kind == Step::kPress;
        xcb_button_press_event_t e{};
        e.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        e.event = kWindow;
        e.detail = ButtonNumber(step.key);
        e.event_x = static_cast<std::int16_t>(step.x);
        e.event_y = static_cast<std::int16_t>(step.y);
        e.time = step.time;
        e.state = held_;  // before the event
        const std::uint16_t mask = ButtonMask(e.detail);
        // Changed only after e.state has been copied, since X reports the buttons as they were
        // just before the event. A left press goes out with state 0 and leaves 0x100 in held_; its
        // release goes out with 0x100 and leaves 0.
        held_ = static_cast<std::uint16_t>(press ? held_ | mask : held_ & ~mask);
        return Read(e, delivery, events);
      }
      case Step::kFocus: {
        xcb_focus_in_event_t e{};
        e.response_type = step.in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
        e.event = kWindow;
        return Read(e, delivery, events);
      }
      case Step::kClock:
        // The clock is no event, so it bypasses the reader and goes straight to the delivery, the
        // same way as in WaylandFeeder.
        return delivery.Tell(step.time, events);
      default:
        // A Wayland step in a case that also runs on X would otherwise be skipped in silence and
        // the case could pass for the wrong reason.
        ADD_FAILURE() << "X has no such event: step kind " << step.kind;
    }
  }

 private:
  // The two numberings differ in order, not just in their start: evdev counts left, right, middle,
  // while X counts left, middle, right. A subtraction would swap the last two.
  static std::uint8_t ButtonNumber(std::uint32_t button) {
    switch (button) {
      case BTN_LEFT:
        return 1;
      case BTN_MIDDLE:
        return 2;
      case BTN_RIGHT:
        return 3;
      default:
        return 8;  // the side button
    }
  }
  // X's state has bits for buttons 1 to 5 only. Button 3 gives 256 << 2 = 1024, XCB_BUTTON_MASK_3;
  // button 8 gives 0, so the side button never shows up in held_.
  static std::uint16_t ButtonMask(std::uint8_t number) {
    return number >= 1 && number <= 5
               ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (number - 1))
               : 0;
  }
  // As xcb hands events out: 32 bytes from the wire.
  template <typename Event>
  static void Read(const Event& event, desktop::InputDelivery& delivery, FormEvents& events) {
    // Zeroed first because some event structs, such as the focus event's, are shorter than the
    // generic one. Taking the smaller of the two sizes keeps the copy within both.
    xcb_generic_event_t generic{};
    std::memcpy(&generic, &event, std::min(sizeof generic, sizeof event));
    // The reader may find nothing of interest in an event, and then the delivery is not called at
    // all.
    if (const auto input = x11::ReadInput(generic, kWindow, kXkbBase)) {
      delivery.Take(*input, events);
    }
  }

  // Bits of X's button mask, kept from one step to the next, so an XFeeder has to last for a whole
  // case.
  std::uint16_t held_ = 0;
};

// Feeds steps as Wayland events: the pointer enters the window first, off the inner surface, and
// a press or release elsewhere than the pointer is comes after a move there, since Wayland's
// buttons carry no position.
class WaylandFeeder {
 public:
  explicit WaylandFeeder(desktop::InputDelivery& delivery, FormEvents& events) {
    // The entry is at (0, 0), on the sunken edge, where a move without a held button reaches no
    // handler. Without this entry the reader would not have been told that the pointer is on the
    // window.
    Put(reader_.PointerEnter(window_, window_, wl_fixed_from_int(0), wl_fixed_from_int(0)),
        delivery, events);
  }

  void Feed(const Step& step, desktop::InputDelivery& delivery, FormEvents& events) {
    // Wayland's fixed-point numbers have 8 fractional bits. 2.5 is exact, and 1.99 becomes
    // 509/256, about 1.988, which is still left of pixel 2.
    const wl_fixed_t x = wl_fixed_from_double(step.x), y = wl_fixed_from_double(step.y);
    switch (step.kind) {
      case Step::kKey:
        // The key goes in with evdev's number; the offset of 8 that xkbcommon expects is the
        // reader's business, where XFeeder has to add it to look like the server.
        return delivery.Take(
            wayland::SeatReader::Key(step.time, step.key, WL_KEYBOARD_KEY_STATE_PRESSED), events);
      case Step::kKeyUp:
        return delivery.Take(
            wayland::SeatReader::Key(step.time, step.key, WL_KEYBOARD_KEY_STATE_RELEASED), events);
      case Step::kModifiers:
        // The 0 stands for latched modifiers, which no step sets.
        return delivery.Take(
            wayland::SeatReader::Modifiers(step.depressed, 0, step.locked, step.group), events);
      case Step::kMove:
        return Put(reader_.Motion(x, y), delivery, events);
      case Step::kPress:
      case Step::kRelease:
        // The move is made only when the place differs from that of the last press or release, so
        // pressing and releasing on one spot gives no extra move. Where it is made it may reach
        // Picture1_MouseMove, a call that X does not cause and that the click test filters out.
        if (x != x_ || y != y_) Put(reader_.Motion(x, y), delivery, events);
        x_ = x;
        y_ = y;
        return Put(reader_.Button(step.time, step.key,
                                  step.kind == Step::kPress ? WL_POINTER_BUTTON_STATE_PRESSED
                                                            : WL_POINTER_BUTTON_STATE_RELEASED),
                   delivery, events);
      case Step::kFocus:
        // Keyboard events become input whatever the pointer is doing, so the reader's functions
        // for them are static and their result goes to the delivery without Put.
        return delivery.Take(wayland::SeatReader::KeyboardFocus(step.in), events);
      case Step::kClock:
        return delivery.Tell(step.time, events);
      case Step::kRepeatInfo:
        return delivery.Take(wayland::SeatReader::RepeatInfo(step.rate, step.delay), events);
      case Step::kLeave:
        return Put(reader_.PointerLeave(window_, window_), delivery, events);
      case Step::kEnter:
        return Put(reader_.PointerEnter(window_, window_, x, y), delivery, events);
      case Step::kEnterDecoration:
        // The decoration's surface, then the window's old one gone: both leaves name no window.
        Put(reader_.PointerLeave(window_, window_), delivery, events);
        return Put(reader_.PointerEnter(decoration_, window_, x, y), delivery, events);
    }
  }

 private:
  // The pointer functions of the reader return an optional, empty when an event means nothing to
  // the window, such as a button over a decoration. Only a filled one is delivered.
  static void Put(const std::optional<desktop::InputEvent>& input, desktop::InputDelivery& delivery,
                  FormEvents& events) {
    if (input) delivery.Take(*input, events);
  }

  // Only their addresses count: the reader tells surfaces apart and never uses them.
  int window_object_ = 0, decoration_object_ = 0;
  wl_surface* window_ = reinterpret_cast<wl_surface*>(&window_object_);
  wl_surface* decoration_ = reinterpret_cast<wl_surface*>(&decoration_object_);
  wayland::SeatReader reader_;
  // Where the last press or release was, in Wayland's fixed-point units. It starts at the place of
  // the entry made in the constructor.
  wl_fixed_t x_ = 0, y_ = 0;
};

// The calls `steps` make, after `setup` made none that count, through one protocol's reader.
std::vector<Call> Fed(Protocol protocol, desktop::KeyboardSource& keyboard,
                      const std::vector<Step>& setup, const std::vector<Step>& steps,
                      std::uint32_t double_click_ms = desktop::kDefaultDoubleClickMs) {
  // Each call starts with a new translation state, so no held button, pending click or repeating
  // key passes from one case or protocol to the next. What a keyboard holds does pass on if the
  // caller reuses it.
  desktop::TranslationState initial;
  initial.double_click_ms = double_click_ms;
  // X repeats keys in the server; Wayland leaves it to the client.
  initial.repeat = protocol == Protocol::kX ? desktop::kServerRepeat : desktop::kClientRepeat;
  desktop::InputDelivery delivery(keyboard, initial);
  RecordingEvents events;
  XFeeder x;
  // Built for X cases too, so its entry at (0, 0) goes into the shared delivery there as well. It
  // lands on the edge, makes no call, and comes before the clear below in any case.
  WaylandFeeder wayland(delivery, events);
  const auto feed = [&](const Step& step) {
    if (protocol == Protocol::kX) {
      x.Feed(step, delivery, events);
    } else {
      wayland.Feed(step, delivery, events);
    }
  };
  for (const Step& step : setup) feed(step);
  // Forgets the calls but not the state: buttons pressed and modifiers set during the setup are
  // still held when the steps begin.
  events.calls.clear();
  for (const Step& step : steps) feed(step);
  return events.calls;
}

// Lets a table give plain character codes where the recorder gives calls, one key press for each
// code and in the same order.
std::vector<Call> KeyPresses(const std::vector<std::int16_t>& codes) {
  std::vector<Call> calls;
  for (const std::int16_t code : codes) calls.push_back(KeyPress(code));
  return calls;
}

// evdev key numbers.
constexpr std::uint32_t kEsc = KEY_ESC, k2 = KEY_2, kMinus = KEY_MINUS, kEqual = KEY_EQUAL,
                        kBackspace = KEY_BACKSPACE, kTab = KEY_TAB, kQ = KEY_Q, kY = KEY_Y,
                        kRightBrace = KEY_RIGHTBRACE, kEnter = KEY_ENTER, kA = KEY_A, kS = KEY_S,
                        kGrave = KEY_GRAVE, kLeftShift = KEY_LEFTSHIFT, kZ = KEY_Z,
                        kSlash = KEY_SLASH, kKpAsterisk = KEY_KPASTERISK, kSpace = KEY_SPACE,
                        kF1 = KEY_F1, kKpMinus = KEY_KPMINUS, kKpPlus = KEY_KPPLUS,
                        kKpEnter = KEY_KPENTER, kKpSlash = KEY_KPSLASH, kUp = KEY_UP;

// One run of steps on one layout, and the codes the KeyPress handler must receive for it, in
// order. An empty list means that no step reaches the handler.
struct KeyCase {
  const char* layout;
  std::vector<Step> steps;
  std::vector<std::int16_t> codes;
};

// The codes are what the layout yields under the modifiers and group in force. On "us", the equals
// key gives '+' while Shift is on and '=' after it is off; on "us,ru", the A key gives 0x0444 in
// group 1 and 'a' again in group 0. Escape and the keypad's plus come through in the Cyrillic
// group as well.
TEST(KeyTranslation, EveryCharacterTheLayoutGivesAndNothingForKeysWithout) {
  const KeyCase cases[] = {
      // The command characters on a US keyboard, main block and keypad.
      {"us", {Key(kMinus), Key(kSpace), Key(kSlash)}, {'-', ' ', '/'}},
      {"us", {Shift(true), Key(kEqual), Key(k2), Shift(false), Key(kEqual)}, {'+', '@', '='}},
      {"us", {Key(kKpPlus), Key(kKpMinus), Key(kKpAsterisk), Key(kKpSlash)}, {'+', '-', '*', '/'}},
      // Control characters.
      {"us",
       {Key(kEsc), Key(kEnter), Key(kKpEnter), Key(kBackspace), Key(kTab)},
       {27, 13, 13, 8, 9}},
      // Keys that give no character, and releases, reach no handler.
      {"us", {Key(kUp), Key(kF1), Key(kLeftShift), KeyUp(kLeftShift), KeyUp(kA)}, {}},
      {"us", {Key(kA), Key(kY), Key(kZ), Key(kQ)}, {'a', 'y', 'z', 'q'}},
      // German: Y and Z change places, "+" has a key of its own, "ß" is a 16-bit code, and the
      // dead circumflex gives nothing by itself.
      {"de",
       {Key(kY), Key(kZ), Key(kRightBrace), Key(kMinus)},
       {'z', 'y', '+', static_cast<std::int16_t>(0xDF)}},
      {"de", {Shift(true), Key(kRightBrace), Key(k2)}, {'*', '"'}},
      {"de", {Key(kGrave)}, {}},
      // French AZERTY.
      {"fr", {Key(kQ), Key(kA), Key(k2)}, {'a', 'q', static_cast<std::int16_t>(0xE9)}},
      // Two layouts: the locked group the server reports picks the Cyrillic one.
      {"us,ru",
       {Key(kA), Group(1), Key(kA), Group(0), Key(kA)},
       {'a', static_cast<std::int16_t>(0x0444), 'a'}},
      {"us,ru", {Group(1), Key(kEsc), Key(kKpPlus)}, {27, '+'}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.layout);
    for (const Protocol protocol : {Protocol::kX, Protocol::kWayland}) {
      SCOPED_TRACE(Name(protocol));
      // A new keyboard for each protocol, because cases may end with Shift down or in group 1. A
      // second run on the same state would begin with them still in force.
      Keyboard keyboard(c.layout);
      // An assertion and not an expectation: without a keymap no key would give a character, and
      // the comparison after it would mislead.
      ASSERT_TRUE(keyboard.ok()) << "xkbcommon cannot compile " << c.layout;
      EXPECT_EQ(Fed(protocol, keyboard, {}, c.steps), KeyPresses(c.codes));
    }
  }
}

TEST(KeyTranslation, CharactersBeyondTheSixteenBitRangeGiveOneReplacementCode) {
  for (const Protocol protocol : {Protocol::kX, Protocol::kWayland}) {
    SCOPED_TRACE(Name(protocol));
    // Redefines the A key alone: plain it gives U+1F600, which does not fit 16 bits, and with
    // Shift U+20AC, which does.
    Keyboard keyboard(std::string(R"(xkb_keymap {
      xkb_keycodes { include "evdev" };
      xkb_types { include "complete" };
      xkb_compat { include "complete" };
      xkb_symbols { include "pc+us" key <AC01> { [ U1F600, U20AC ] }; };
    };)"));
    ASSERT_TRUE(keyboard.ok());
    // The first character arrives as one call with 0xFFFD, which is -3 as a signed 16-bit value,
    // and not as two surrogate codes. 0x20AC passes unchanged, so the replacement is confined to
    // what does not fit.
    EXPECT_EQ(Fed(protocol, keyboard, {}, {Key(kA), Shift(true), Key(kA)}),
              (std::vector<Call>{KeyPress(-3), KeyPress(static_cast<std::int16_t>(0x20AC))}));
  }
}

TEST(KeyTranslation, WithoutAKeymapNoKeyReachesAHandler) {
  for (const Protocol protocol : {Protocol::kX, Protocol::kWayland}) {
    SCOPED_TRACE(Name(protocol));
    NoKeyboard keyboard;
    // The clock is told 5000, long after the 600 ms delay of a key pressed at 20. A key that could
    // not be translated must not begin to repeat either.
    EXPECT_EQ(Fed(protocol, keyboard, {}, {Key(kEsc, 10), Shift(true), Key(kA, 20), Clock(5000)}),
              std::vector<Call>{});
  }
}

// One case with two expectations, since the same held key gives repeats on Wayland and none on X,
// where no repeated press is fed.
struct RepeatCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::int16_t> codes;    // where the client repeats a held key (Wayland)
  std::vector<std::int16_t> x_codes;  // where the server does (X): what it sends is all there is
  Only only = Only::kBoth;
};

TEST(KeyRepeat, AHeldKeyRepeatsByTheRepeatInfoAndTheEventsTimes) {
  // An arbitrary start for the cases, far from zero and from the wrap. The case that does wrap
  // names its own time.
  const std::uint32_t t = 50000;
  const std::int16_t a = 'a', s = 's';
  // A worked case: with a press at t and the clock at t + 960, repeats are due at 600, 640 and so
  // on to 960, which is ten, and with the press itself eleven codes. At 10 a second after 200 ms,
  // a clock at t + 450 has passed 200, 300 and 400, so four codes. A repeat due exactly at the
  // clock's time is made, but one due exactly at the release is not.
  const RepeatCase cases[] = {
      // The defaults before repeat_info: 600 ms, then 25 a second.
      {"nothing before the delay", {Key(kA, t), Clock(t + 599)}, {a}, {a}},
      {"the first repeat at the delay", {Key(kA, t), Clock(t + 600)}, {a, a}, {a}},
      {"then one every 40 ms",
       {Key(kA, t), Clock(t + 600), Clock(t + 679), Clock(t + 680)},
       {a, a, a, a},
       {a}},
      {"a late pump makes every repeat due",
       {Key(kA, t), Clock(t + 600 + 40 * 9)},
       {a, a, a, a, a, a, a, a, a, a, a},
       {a}},
      {"the release stops it, with the repeats due before it",
       {Key(kA, t), KeyUp(kA, t + 700), Clock(t + 5000)},
       {a, a, a, a},
       {a}},
      {"released at the very moment of a repeat",
       {Key(kA, t), KeyUp(kA, t + 640), Clock(t + 5000)},
       {a, a},
       {a}},
      {"a second key takes over",
       {Key(kA, t), Key(kS, t + 700), Clock(t + 1299), Clock(t + 1300)},
       {a, a, a, a, s, s},
       {a, s}},
      {"releasing the first key leaves the second repeating",
       {Key(kA, t), Key(kS, t + 100), KeyUp(kA, t + 200), Clock(t + 700)},
       {a, s, s},
       {a, s}},
      {"losing the focus stops it", {Key(kA, t), Focus(false), Clock(t + 5000)}, {a}, {a}},
      {"modifiers do not repeat", {Key(kLeftShift, t), Clock(t + 5000)}, {}, {}},
      {"a repeat takes the modifiers in force",
       {Key(kA, t), Shift(true), Clock(t + 600)},
       {a, 'A'},
       {a}},
      {"the clock wraps while the key is held",
       {Key(kA, 0xFFFFFF00u), Clock(0xFFFFFF00u + 600)},
       {a, a},
       {a}},
      // The compositor's own repeat; X has no such event.
      {"the compositor's rate and delay",
       {RepeatInfo(10, 200), Key(kA, t), Clock(t + 450)},
       {a, a, a, a},
       {},
       Only::kWayland},
      {"rate 0 turns repeat off",
       {RepeatInfo(0, 300), Key(kA, t), Clock(t + 5000)},
       {a},
       {},
       Only::kWayland},
      {"rate 0 while the key is held stops the repeat",
       {Key(kA, t), Clock(t + 600), RepeatInfo(0, 300), Clock(t + 5000), Key(kS, t + 5100),
        Clock(t + 9000)},
       {a, a, s},
       {},
       Only::kWayland},
      {"a negative delay counts as none",
       {RepeatInfo(10, -50), Key(kA, t), Clock(t)},
       {a, a},
       {},
       Only::kWayland},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Protocol protocol : ProtocolsFor(c.only)) {
      SCOPED_TRACE(Name(protocol));
      // New for each run, as a case may leave Shift on in the keyboard's state.
      Keyboard keyboard("us");
      ASSERT_TRUE(keyboard.ok());
      // The X expectation is left empty in the Wayland-only cases, where it is not compared with
      // anything.
      EXPECT_EQ(Fed(protocol, keyboard, {}, c.steps),
                KeyPresses(protocol == Protocol::kX ? c.x_codes : c.codes));
    }
  }
}

TEST(KeyRepeat, OnlyAHeldKeyAsksTheClock) {
  Keyboard keyboard("us");
  ASSERT_TRUE(keyboard.ok());
  // Here events go into the delivery directly, without a reader, so the key carries the offset of
  // 8 that the readers otherwise supply.
  desktop::InputDelivery delivery(keyboard, desktop::TranslationState{});
  RecordingEvents events;
  EXPECT_FALSE(delivery.translation().WantsClock());
  delivery.Take(desktop::KeyEvent{10, kA + 8, true}, events);
  // The held key is what makes later calls to Tell worth making; once it is up, nothing falls due
  // with time alone.
  EXPECT_TRUE(delivery.translation().WantsClock());
  delivery.Take(desktop::KeyEvent{20, kA + 8, false}, events);
  EXPECT_FALSE(delivery.translation().WantsClock());
}

// One move after a setup. When delivered is false the remaining numbers are not looked at, and the
// case demands that no call is made.
struct MoveCase {
  const char* name;
  std::vector<Step> setup;  // buttons and modifiers before the move
  double x, y;              // window pixels
  bool delivered;
  // Bits, as the handler gets them. Buttons: 1 left, 2 right, 4 middle, so right and middle
  // together are 6. Keys: 1 for Shift, and 6 for Ctrl and Alt together.
  std::int16_t button = 0, shift = 0;
  // Across, a pixel is worth 15/512 and down 15/384, both counted from pixel 2. The point (258,
  // 194) is 256 and 192 pixels in, which gives 7.5 and 7.5; pixel 0 lies 2 before the start, which
  // gives -0.05859375 and -0.078125.
  float user_x = 0, user_y = 0;
  Only only = Only::kBoth;
};

// Without a button, the cases mark the limits: across, 2 and 509 are delivered while 1 and 510 are
// not, and down, 400 is delivered while 1 and 766 are not. With left, right or middle held these
// limits fall away, and the values may be negative or exceed 15.
TEST(MoveTranslation, MovesOverTheInnerSurfaceOrWithAButtonHeldInTheUserScale) {
  // The usual setup for a held left button. On Wayland the press brings a move to (100, 100) with
  // it, which Fed forgets together with the rest of the setup's calls.
  const std::vector<Step> left{Press(100, 100, 10)};
  const MoveCase cases[] = {
      {"the inner surface's first pixel", {}, 2, 2, true, 0, 0, 0.0f, 0.0f},
      {"its middle", {}, 258, 194, true, 0, 0, 7.5f, 7.5f},
      {"its last visible pixel", {}, 509, 383, true, 0, 0, 14.853515625f, 14.8828125f},
      {"one pixel across", {}, 3, 2, true, 0, 0, 0.029296875f, 0.0f},
      {"one pixel down", {}, 2, 3, true, 0, 0, 0.0f, 0.0390625f},
      {"between pixels, as a scaled output reports",
       {},
       2.5,
       2.5,
       true,
       0,
       0,
       0.0146484375f,
       0.01953125f,
       Only::kWayland},
      // The sunken edge is not the inner surface.
      {"the edge's corner", {}, 0, 0, false},
      {"the edge at the left", {}, 1, 50, false},
      {"the edge at the top", {}, 100, 1, false},
      {"the edge at the right", {}, 510, 100, false},
      {"the edge's bottom-right", {}, 511, 383, false},
      {"just short of the inner surface", {}, 1.99, 100, false, 0, 0, 0, 0, Only::kWayland},
      // The margin of a window made larger: beside the picture area nothing, below the window
      // the inner surface goes on.
      {"beside the picture area", {}, 600, 200, false},
      {"below the client area", {}, 100, 400, true, 0, 0, 2.87109375f, 15.546875f},
      {"below the inner surface", {}, 100, 766, false},
      // Held buttons: followed beyond the inner surface with the same formulas.
      {"left held, on the edge", left, 0, 0, true, 1, 0, -0.05859375f, -0.078125f},
      {"right and middle held",
       {Press(100, 100, 10, BTN_RIGHT), Press(100, 100, 11, BTN_MIDDLE)},
       510,
       100,
       true,
       6,
       0,
       14.8828125f,
       3.828125f},
      {"left held, beyond the window", left, 700, 500, true, 1, 0, 20.44921875f, 19.453125f},
      {"middle held",
       {Press(100, 100, 10, BTN_MIDDLE)},
       600,
       200,
       true,
       4,
       0,
       17.51953125f,
       7.734375f},
      {"right held",
       {Press(100, 100, 10, BTN_RIGHT)},
       600,
       200,
       true,
       2,
       0,
       17.51953125f,
       7.734375f},
      {"all three held, above and left",
       {Press(100, 100, 10), Press(100, 100, 11, BTN_RIGHT), Press(100, 100, 12, BTN_MIDDLE)},
       -30,
       -20,
       true,
       7,
       0,
       -0.9375f,
       -0.859375f},
      {"a button let go holds nothing",
       {Press(100, 100, 10), Release(100, 100, 20)},
       600,
       200,
       false},
      {"a button the handler has no bit for holds nothing",
       {Press(100, 100, 10, BTN_SIDE)},
       600,
       200,
       false},
      // Shift, Ctrl and Alt come from the keyboard; the locks and the other modifiers do not.
      {"shift", {Mods(XCB_MOD_MASK_SHIFT)}, 258, 194, true, 0, 1, 7.5f, 7.5f},
      {"ctrl and alt",
       {Mods(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)},
       258,
       194,
       true,
       0,
       6,
       7.5f,
       7.5f},
      {"caps and num lock, super",
       {Mods(XCB_MOD_MASK_4, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)},
       258,
       194,
       true,
       0,
       0,
       7.5f,
       7.5f},
      // Where the pointer went stops what it held: the releases will not come here.
      {"the buttons are let go when the pointer leaves",
       {Press(100, 100, 10), Leave(), Enter(300, 100)},
       600,
       200,
       false,
       0,
       0,
       0,
       0,
       Only::kWayland},
      {"back on the window after leaving, a move reports no button",
       {Press(100, 100, 10), Leave(), Enter(300, 100)},
       258,
       194,
       true,
       0,
       0,
       7.5f,
       7.5f,
       Only::kWayland},
      // Decorations beside the window are surfaces of the viewer's too, in their own coordinates.
      {"a move over a decoration",
       {EnterDecoration(5, 5)},
       258,
       194,
       false,
       0,
       0,
       0,
       0,
       Only::kWayland},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Protocol protocol : ProtocolsFor(c.only)) {
      SCOPED_TRACE(Name(protocol));
      Keyboard keyboard("us");
      ASSERT_TRUE(keyboard.ok());
      const std::vector<Call> calls = Fed(protocol, keyboard, c.setup, {Move(c.x, c.y)});
      if (c.delivered) {
        // A whole list is compared, so a move that was delivered twice would fail too. The
        // expected numbers are exact in a float, because 15/512 and 15/384, which is 5/128, are
        // binary fractions.
        EXPECT_EQ(calls, std::vector<Call>{MouseMove(c.button, c.shift, c.user_x, c.user_y)});
      } else {
        EXPECT_EQ(calls, std::vector<Call>{});
      }
    }
  }
}

// Wayland says where the pointer came in, and the area hears it as a move there.
TEST(MoveTranslation, EnteringTheWindowIsAMove) {
  Keyboard keyboard("us");
  ASSERT_TRUE(keyboard.ok());
  // The feeder has already entered the window when it was built, so the setup leaves first. The
  // second entry then reports the inner surface's middle with Shift on, and must make just one
  // call.
  EXPECT_EQ(Fed(Protocol::kWayland, keyboard, {Leave(), Shift(true)}, {Enter(258, 194)}),
            std::vector<Call>{MouseMove(0, 1, 7.5f, 7.5f)});
}

// The steps and the clicks they give, with moves left out of the list. The double-click time is a
// field so that a case can play a desktop with another setting.
struct ClickCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Call> expected;
  std::uint32_t double_click_ms = desktop::kDefaultDoubleClickMs;
  Only only = Only::kBoth;
};

// A click is made by the release and a double-click by the second press, so a case may end on a
// press. The time runs from press to press with the limit included: 400 ms counts and 401 does
// not. Four pixels aside is near enough and five is not.
TEST(ClickTranslation, ClicksOnLeftReleasesAndDoubleClicksByTheServersClock) {
  const std::uint32_t t = 100000;
  // In the case where the clock wraps, the presses are at 0xFFFFFF00 and 0x50, which is 0x150 or
  // 336 ms apart in 32-bit arithmetic and so within 400. The area for clicks is the full 512 by
  // 384 pixels, edge included: (511, 383) counts, while 512 across or 384 down is outside. Four
  // quick presses make click, double-click, click, double-click, because a double-click uses up
  // the click before it.
  const ClickCase cases[] = {
      {"one click", {Press(200, 150, t), Release(200, 150, t + 90)}, {Click()}},
      {"second press 300 ms after the first",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 300)},
       {Click(), DblClick()}},
      {"second press at the limit",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 400)},
       {Click(), DblClick()}},
      {"second press just past the limit",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 401),
        Release(200, 150, t + 480)},
       {Click(), Click()}},
      // The double-click time X desktops publish.
      {"the desktop's shorter time",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 300)},
       {Click()},
       250,
       Only::kX},
      {"the desktop's longer time",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 850)},
       {Click(), DblClick()},
       900,
       Only::kX},
      {"near enough",
       {Press(200, 150, t), Release(201, 150, t + 90), Press(204, 146, t + 200)},
       {Click(), DblClick()}},
      {"too far",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(205, 150, t + 200)},
       {Click()}},
      {"the server's clock wraps between the presses",
       {Press(200, 150, 0xFFFFFF00u), Release(200, 150, 0xFFFFFF50u), Press(200, 150, 0x50)},
       {Click(), DblClick()}},
      {"the release of the second press is no click",
       {Press(200, 150, t), Release(200, 150, t + 90), Press(200, 150, t + 200),
        Release(200, 150, t + 260)},
       {Click(), DblClick()}},
      {"a third press starts afresh",
       {Press(200, 150, t), Release(200, 150, t + 50), Press(200, 150, t + 100),
        Release(200, 150, t + 150), Press(200, 150, t + 200), Release(200, 150, t + 250),
        Press(200, 150, t + 300)},
       {Click(), DblClick(), Click(), DblClick()}},
      {"first release outside the window: no click, so no double-click",
       {Press(200, 150, t), Release(600, 150, t + 90), Press(200, 150, t + 200)},
       {}},
      {"releases outside on every side",
       {Press(5, 5, t), Release(-1, 5, t + 10), Press(5, 5, t + 1000), Release(5, -1, t + 1010),
        Press(5, 5, t + 2000), Release(512, 5, t + 2010), Press(5, 5, t + 3000),
        Release(5, 384, t + 3010)},
       {}},
      {"releases just outside, between pixels",
       {Press(5, 5, t), Release(5, -0.5, t + 10)},
       {},
       desktop::kDefaultDoubleClickMs,
       Only::kWayland},
      {"the edge belongs to the picture area",
       {Press(0, 0, t), Release(0, 0, t + 10), Press(511, 383, t + 2000),
        Release(511, 383, t + 2010)},
       {Click(), Click()}},
      // A window manager that made the window larger leaves a margin beyond the client area.
      {"releases in the margin of a larger window",
       {Press(500, 300, t), Release(540, 300, t + 10), Press(500, 300, t + 1000),
        Release(500, 420, t + 1010)},
       {}},
      {"second press in the margin",
       {Press(510, 380, t), Release(510, 380, t + 10), Press(512, 383, t + 100)},
       {Click()}},
      // A click takes a press and a release on the picture area.
      {"a press in the margin released over the picture",
       {Press(540, 300, t), Release(300, 200, t + 10), Press(500, 420, t + 1000),
        Release(500, 300, t + 1010), Press(5, 384, t + 2000), Release(5, 383, t + 2010)},
       {}},
      {"after a click, a press in the margin released over the picture",
       {Press(200, 150, t), Release(200, 150, t + 50), Press(600, 150, t + 100),
        Release(200, 150, t + 150), Press(200, 150, t + 200)},
       {Click()}},
      {"a press in the margin, its release lost, comes between the presses of a double-click",
       {Press(200, 150, t), Release(200, 150, t + 50), Press(600, 150, t + 100),
        Press(200, 150, t + 200)},
       {Click()}},
      {"a release without its press", {Release(200, 150, t)}, {}},
      // The click that gives the window the focus counts like any other.
      {"first click after a focus change",
       {Focus(false), Focus(true), Press(200, 150, t), Release(200, 150, t + 60)},
       {Click()}},
      {"double-click on a window that just got the focus",
       {Focus(true), Press(200, 150, t), Release(200, 150, t + 60), Focus(true),
        Press(200, 150, t + 300)},
       {Click(), DblClick()}},
      {"other buttons give nothing",
       {Press(200, 150, t, BTN_RIGHT), Release(200, 150, t + 10, BTN_RIGHT),
        Press(200, 150, t + 20, BTN_RIGHT), Press(200, 150, t + 30, BTN_MIDDLE),
        Release(200, 150, t + 40, BTN_MIDDLE), Press(200, 150, t + 50, BTN_SIDE),
        Release(200, 150, t + 60, BTN_SIDE)},
       {}},
      {"the pointer left before the release",
       {Press(200, 150, t), Leave(), Release(200, 150, t + 50)},
       {},
       desktop::kDefaultDoubleClickMs,
       Only::kWayland},
      {"a click, out and back in, then a double-click",
       {Press(200, 150, t), Release(200, 150, t + 50), Leave(), Enter(200, 150),
        Press(200, 150, t + 200)},
       {Click(), DblClick()},
       desktop::kDefaultDoubleClickMs,
       Only::kWayland},
      {"a click on a decoration is none of the window's",
       {EnterDecoration(200, 150), Press(200, 150, t), Release(200, 150, t + 50)},
       {},
       desktop::kDefaultDoubleClickMs,
       Only::kWayland},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Protocol protocol : ProtocolsFor(c.only)) {
      SCOPED_TRACE(Name(protocol));
      // Clicks need no keymap, and running without one shows that they do not depend on it.
      NoKeyboard keyboard;
      std::vector<Call> clicks;
      for (const Call& call : Fed(protocol, keyboard, {}, c.steps, c.double_click_ms)) {
        // On Wayland the pointer has to be moved to each new place before a button, and such moves
        // may be delivered. Dropping them leaves one expected list that fits both protocols.
        if (call.kind != Call::kMouseMove) clicks.push_back(call);
      }
      EXPECT_EQ(clicks, c.expected);
    }
  }
}

}  // namespace
}  // namespace orvinade::testing
