// Test doubles and helpers for the SDL toolkit tests: a FormEvents that records every handler
// call, SDL events made to order, and a toolkit built on SDL's dummy video driver. Test code only.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frames/jpeg_decoder.hpp"
#include "shell/sdl_toolkit.hpp"

namespace orvinade {

// Supplies both ends of the event path for toolkit tests: builders make SDL events, Pump queues
// them and lets the toolkit handle them, and RecordingEvents stores the resulting handler calls as
// Call values for comparison. PrintTo and the stream operator make failed comparisons readable.
// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in the one Rgb
// belongs to. The int conversions print channels as numbers instead of characters.
inline void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

}  // namespace orvinade

namespace orvinade::testing {

// The builders below fill the fields by position, so their order matters. Equality compares all of
// them, the floats exactly; fields a kind does not use stay zero on both sides.
struct Call {
  enum Kind { kActivate, kClick, kDblClick, kKeyPress, kMouseMove } kind;
  std::int16_t key = 0;
  std::int16_t button = 0;
  std::int16_t shift = 0;
  float x = 0;
  float y = 0;
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  // Indexed by Call::Kind, so the names must keep the order of the enumerators.
  static const char* const kNames[] = {"Form_Activate", "Picture1_Click", "Picture1_DblClick",
                                       "Picture1_KeyPress", "Picture1_MouseMove"};
  out << kNames[call.kind];
  if (call.kind == Call::kKeyPress) out << "(" << call.key << ")";
  if (call.kind == Call::kMouseMove) {
    out << "(" << call.button << ", " << call.shift << ", " << call.x << ", " << call.y << ")";
  }
  return out;
}

inline Call Click() {
  return {Call::kClick};
}
inline Call DblClick() {
  return {Call::kDblClick};
}
inline Call KeyPress(std::int16_t key) {
  return {Call::kKeyPress, key};
}
inline Call MouseMove(std::int16_t button, std::int16_t shift, float x, float y) {
  // The 0 fills the key field, which comes before button.
  return {Call::kMouseMove, 0, button, shift, x, y};
}

class RecordingEvents final : public FormEvents {
 public:
  void Form_Activate() override {
    // Recorded before the hook runs, so the hook already finds its activation in calls, even if it
    // never returns.
    calls.push_back({Call::kActivate});
    if (on_activate) on_activate();
  }
  void Picture1_Click() override { calls.push_back(Click()); }
  void Picture1_DblClick() override { calls.push_back(DblClick()); }
  // The arguments are references, but the recorder leaves them unchanged: it stores the values as
  // they arrive, and on_key gets a copy.
  void Picture1_KeyPress(std::int16_t& key_code) override {
    calls.push_back(KeyPress(key_code));
    if (on_key) on_key(key_code);
  }
  void Picture1_MouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) override {
    calls.push_back(MouseMove(button, shift, x, y));
  }

  std::vector<Call> calls;
  std::function<void()> on_activate;
  std::function<void(std::int16_t)> on_key;
};

inline void Push(SDL_Event event) {
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on error, so a filtered event fails here too.
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline SDL_Event Motion(int x, int y, Uint32 state) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.state = state;
  return event;
}

inline SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = clicks;
  event.button.x = x;
  event.button.y = y;
  return event;
}

inline SDL_Event Text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Text too long for the event's fixed buffer is cut off, and the result stays terminated.
  SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
  return event;
}

inline SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  return event;
}

inline SDL_Event WindowEvent(Uint8 kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  return event;
}

// A toolkit with its window built on the dummy driver; the activation is never run.
class BuiltToolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL must find the driver name before Build starts its video part. If this assertion fails,
    // GoogleTest skips the test body, which would otherwise use a null toolkit.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    toolkit = std::make_unique<SdlToolkit>();
    toolkit->Build(events);
  }

  // Queues the whole list before the single PumpEvents call, behind whatever is already waiting.
  // An empty list just pumps.
  void Pump(std::initializer_list<SDL_Event> pushed) {
    for (const SDL_Event& event : pushed) Push(event);
    toolkit->PumpEvents();
  }

  // Stays above toolkit: members are destroyed in reverse order, so the toolkit goes before the
  // events object it was given.
  RecordingEvents events;
  std::unique_ptr<SdlToolkit> toolkit;
};

}  // namespace orvinade::testing
