// Which SDL input event reaches which handler of Picture1, with which arguments.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/sdl_input.hpp"
#include "shell_test_support.hpp"

namespace orvinade::testing {
namespace {

using InputTest = BuiltToolkit;

// Cases that are not delivered leave the last three fields at their defaults, which are then not
// looked at.
struct PointerCase {
  int x, y;      // window position
  Uint32 state;  // SDL's button mask
  bool delivered;
  std::int16_t button = 0;
  float user_x = 0, user_y = 0;
};

// User units come from 15 units over 512 by 384 pixels, counted from the inner corner at (2, 2).
// For window position (258, 194) that is 256 * 15 / 512 = 7.5 and 192 * 15 / 384 = 7.5. Position
// (0, 0) lies two pixels before the corner, hence -2 * 15 / 512 = -0.05859375.
TEST_F(InputTest, PointerMovesReachMouseMoveInUserUnitsOnTheInnerSurfaceOrWithAButtonHeld) {
  // The handler's button argument uses 1 for left, 2 for right and 4 for middle, while SDL's mask
  // has middle as 2 and right as 4. Right and middle together give 6 either way; the case with
  // middle alone, which expects 4, tells the two orders apart.
  const Uint32 left = SDL_BUTTON_LMASK, right = SDL_BUTTON_RMASK, middle = SDL_BUTTON_MMASK;
  const PointerCase cases[] = {
      {2, 2, 0, true, 0, 0.0f, 0.0f},
      {258, 194, 0, true, 0, 7.5f, 7.5f},
      {509, 383, 0, true, 0, 14.853515625f, 14.8828125f},
      {3, 2, 0, true, 0, 0.029296875f, 0.0f},
      {2, 3, 0, true, 0, 0.0f, 0.0390625f},
      // The sunken edge is not the inner surface.
      {0, 0, 0, false},
      {1, 50, 0, false},
      {100, 1, 0, false},
      {510, 100, 0, false},
      {511, 383, 0, false},
      {-4, 100, 0, false},
      {100, 766, 0, false},
      // The inner surface goes on below the window; only a captured pointer can get there.
      {100, 400, 0, true, 0, 2.87109375f, 15.546875f},
      // Held buttons: the pointer is followed beyond the inner surface with the same formulas.
      {0, 0, left, true, 1, -0.05859375f, -0.078125f},
      {510, 100, right | middle, true, 6, 14.8828125f, 3.828125f},
      {700, 500, left, true, 1, 20.44921875f, 19.453125f},
      {-30, -20, left | right | middle, true, 7, -0.9375f, -0.859375f},
      {258, 194, middle, true, 4, 7.5f, 7.5f},
  };
  // The modifier state is global to SDL, and MouseMove reports it, so a leftover Shift would
  // change the expected second argument.
  SDL_SetModState(KMOD_NONE);
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window (" << c.x << ", " << c.y << ") state " << c.state);
    events.calls.clear();
    Pump({Motion(c.x, c.y, c.state)});
    if (c.delivered) {
      EXPECT_EQ(events.calls, std::vector<Call>{MouseMove(c.button, 0, c.user_x, c.user_y)});
    } else {
      EXPECT_EQ(events.calls, std::vector<Call>{});
    }
  }
}

TEST_F(InputTest, MouseMoveCarriesShiftCtrlAndAltButNotTheLocks) {
  // Shift counts 1, Ctrl 2 and Alt 4, whichever side of the keyboard they are on, and held
  // together they add up: left Shift, right Ctrl and left Alt give 7. Num Lock, Caps Lock and the
  // GUI keys add nothing.
  const struct {
    SDL_Keymod mod;
    std::int16_t shift;
  } cases[] = {
      {KMOD_NONE, 0},
      {KMOD_LSHIFT, 1},
      {KMOD_RSHIFT, 1},
      {KMOD_LCTRL, 2},
      {KMOD_RALT, 4},
      {static_cast<SDL_Keymod>(KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT), 7},
      {static_cast<SDL_Keymod>(KMOD_NUM | KMOD_CAPS | KMOD_GUI), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "modifiers " << c.mod);
    SDL_SetModState(c.mod);
    events.calls.clear();
    Pump({Motion(258, 194, 0)});
    EXPECT_EQ(events.calls, std::vector<Call>{MouseMove(0, c.shift, 7.5f, 7.5f)});
  }
  // Cleared again so that the last case's locks do not reach later tests in the same process.
  SDL_SetModState(KMOD_NONE);
}

TEST_F(InputTest, TextInputReachesKeyPressOneCodePerCharacter) {
  // Codes are signed 16-bit values. U+FFFD is 65533, which appears as 65533 - 65536 = -3, and the
  // euro sign U+20AC is 8364 and fits unchanged.
  const struct {
    const char* text;
    std::vector<std::int16_t> codes;
  } cases[] = {
      {"+", {43}},
      {"a", {97}},
      {" ", {32}},
      {"\xC3\xA9", {233}},         // é
      {"\xE2\x82\xAC", {8364}},    // €
      {"\xF0\x9F\x98\x80", {-3}},  // beyond U+FFFF: U+FFFD
      {"-*/", {45, 42, 47}},       // an input method may send several at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    events.calls.clear();
    Pump({Text(c.text)});
    std::vector<Call> expected;
    for (const std::int16_t code : c.codes) expected.push_back(KeyPress(code));
    EXPECT_EQ(events.calls, expected);
  }
}

TEST_F(InputTest, KeyDownsGiveOnlyTheControlCharactersThatSdlSendsNoTextFor) {
  // Return and the keypad's Enter both give 13. Arrows, function keys, modifiers and Delete give
  // nothing, and neither do the printable keys, which would otherwise be reported twice: once here
  // and once by their text event.
  const struct {
    SDL_Keycode sym;
    Uint8 repeat;
    std::vector<Call> expected;
  } cases[] = {
      {SDLK_ESCAPE, 0, {KeyPress(27)}},
      {SDLK_ESCAPE, 1, {KeyPress(27)}},  // held down: each repeat again
      {SDLK_RETURN, 0, {KeyPress(13)}},
      {SDLK_KP_ENTER, 0, {KeyPress(13)}},
      {SDLK_BACKSPACE, 0, {KeyPress(8)}},
      {SDLK_TAB, 0, {KeyPress(9)}},
      {SDLK_UP, 0, {}},
      {SDLK_LEFT, 1, {}},
      {SDLK_F1, 0, {}},
      {SDLK_LSHIFT, 0, {}},
      {SDLK_DELETE, 0, {}},
      // Printable keys come as text events; their key-downs must not add a second character.
      {SDLK_a, 0, {}},
      {SDLK_PLUS, 0, {}},
      {SDLK_SPACE, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    events.calls.clear();
    Pump({Key(SDL_KEYDOWN, c.sym, c.repeat)});
    EXPECT_EQ(events.calls, c.expected);
  }
}

// Includes Escape and Return, whose key-downs do count: reacting to the release as well would
// double each of them.
TEST_F(InputTest, KeyUpsReachNothing) {
  Pump({Key(SDL_KEYUP, SDLK_ESCAPE), Key(SDL_KEYUP, SDLK_RETURN), Key(SDL_KEYUP, SDLK_a)});
  EXPECT_EQ(events.calls, std::vector<Call>{});
}

TEST_F(InputTest, LeftReleaseInTheClientAreaIsAClick) {
  // The client area is 512 by 384, so 511 and 383 are the last positions inside it, and 512, 384
  // and -1 are the nearest ones outside. The two sunken edge pixels, which MouseMove ignores
  // without a button, do count for a click.
  const struct {
    int x, y;
    Uint8 button;
    bool click;
  } cases[] = {
      {100, 100, SDL_BUTTON_LEFT, true},
      {0, 0, SDL_BUTTON_LEFT, true},  // the visible edge belongs to Picture1
      {511, 383, SDL_BUTTON_LEFT, true},
      {512, 100, SDL_BUTTON_LEFT, false},  // released outside after a captured drag
      {100, 384, SDL_BUTTON_LEFT, false},
      {-1, 100, SDL_BUTTON_LEFT, false},
      {100, 100, SDL_BUTTON_RIGHT, false},
      {100, 100, SDL_BUTTON_MIDDLE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "button " << int{c.button} << " at (" << c.x << ", " << c.y << ")");
    events.calls.clear();
    Pump({Button(SDL_MOUSEBUTTONUP, c.button, 1, c.x, c.y)});
    EXPECT_EQ(events.calls, c.click ? std::vector<Call>{Click()} : std::vector<Call>{});
  }
}

// A click is reported on release, a double click on the press that carries a click count of 2. The
// second release is not needed, so DblClick follows the first Click directly.
TEST_F(InputTest, SecondLeftPressIsADoubleClickAfterTheFirstPressesClick) {
  Pump({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 200, 150),
        Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 200, 150),
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 200, 150)});
  EXPECT_EQ(events.calls, (std::vector<Call>{Click(), DblClick()}));
}

// A left press with count 1 is silent until its release. The right and middle buttons are silent
// even with count 2, and so is the right button's release.
TEST_F(InputTest, PressesThemselvesAndOtherButtonsDoubleClicksReachNothing) {
  Pump({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 200, 150),
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 200, 150),
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, 200, 150),
        Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 2, 200, 150)});
  EXPECT_EQ(events.calls, std::vector<Call>{});
}

// The four events come from different sources, text, motion, button and key, so the order also
// shows that no kind is handled ahead of another.
TEST_F(InputTest, OnePumpDeliversEveryPendingEventInOrder) {
  Pump({Text("+"), Motion(258, 194, 0), Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 9, 9),
        Key(SDL_KEYDOWN, SDLK_ESCAPE)});
  EXPECT_EQ(events.calls,
            (std::vector<Call>{KeyPress(43), MouseMove(0, 0, 7.5f, 7.5f), Click(), KeyPress(27)}));
  events.calls.clear();
  // The queue must be empty by now; an event left behind or handled twice would show up in this
  // second pump.
  toolkit->PumpEvents();
  EXPECT_EQ(events.calls, std::vector<Call>{});
}

// Values from U+8000 up come out negative: U+8000 is 32768 and becomes -32768, U+FFFF becomes -1.
// Anything above U+FFFF gives a single -3 instead of a surrogate pair.
TEST(CharacterCodes, DecodesUtf8AndReplacesWhatHasNoSixteenBitCode) {
  // Some literals are split before a letter because a hex escape takes in every hex digit that
  // follows: "\xC3A" would be one escape, not the byte C3 and an A. In those cases the A must
  // survive, since a broken sequence may use up only its own bytes.
  const struct {
    const char* utf8;
    std::vector<std::int16_t> codes;
  } cases[] = {
      {"", {}},
      {"A", {65}},
      {"\x7F", {127}},
      {"\xC2\x80", {128}},
      {"\xC3\xA9", {233}},
      {"\xDF\xBF", {2047}},
      {"\xE0\xA0\x80", {2048}},
      {"\xEF\xBF\xBD", {-3}},  // U+FFFD itself
      {"\xEF\xBF\xBF", {-1}},  // U+FFFF, the last 16-bit code
      {"\xE7\xB4\xA0", {0x7D20}},
      {"\xE8\x80\x80", {-32768}},  // U+8000 wraps into the sign bit
      {"\xF0\x90\x80\x80", {-3}},  // U+10000
      {"a\xF0\x9F\x98\x80"
       "b",
       {97, -3, 98}},
      // Malformed input: one replacement per broken sequence, then decoding goes on.
      {"\x80", {-3}},
      {"\xBF"
       "A",
       {-3, 65}},
      {"\xC3", {-3}},
      {"\xC3"
       "A",
       {-3, 65}},
      {"\xE2\x82"
       "A",
       {-3, 65}},
      {"\xC0\xAF", {-3}},          // overlong '/'
      {"\xE0\x80\xAF", {-3}},      // overlong '/'
      {"\xED\xA0\x80", {-3}},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", {-3}},  // beyond U+10FFFF
      {"\xFF"
       "A",
       {-3, 65}},
  };
  for (const auto& c : cases) {
    // Printed in escaped form, because several inputs are not valid UTF-8.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.utf8)));
    EXPECT_EQ(CharacterCodes(c.utf8), c.codes);
  }
}

}  // namespace
}  // namespace orvinade::testing
