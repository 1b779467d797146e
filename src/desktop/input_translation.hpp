// The translation of input events into the handlers of Picture1, as a pure function of the event
// and a small state: the click judgement and where clicks count, the inner surface moves report
// on, the user scale, the handlers' masks and key repeat by the events' own clock. It reads the
// keyboard state it is given and never the server.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop/click_judge.hpp"
#include "desktop/input_event.hpp"
#include "toolkit/toolkit.hpp"

struct xkb_state;

namespace orvinade::desktop {

// The double-click time where the desktop publishes none, in milliseconds.
inline constexpr std::uint32_t kDefaultDoubleClickMs = 400;

// The repeat most desktops start with, for a server that leaves it to its clients.
inline constexpr RepeatEvent kClientRepeat{25, 600};
// For a server that repeats keys itself.
inline constexpr RepeatEvent kServerRepeat{0, 0};

struct HeldKey {
  std::uint32_t keycode = 0;
  std::uint32_t pressed_at = 0;
  std::uint32_t repeats = 0;  // made so far
};

struct TranslationState {
  xkb_state* keyboard = nullptr;  // not owned; without it no key reaches a handler
  RepeatEvent repeat = kClientRepeat;
  std::uint32_t double_click_ms = kDefaultDoubleClickMs;
  std::optional<HeldKey> repeating;
  std::uint8_t held = 0;  // the held buttons, as the move handler's mask
  ClickJudge clicks;

  // Whether a held key waits for its next repeat, so that the pump must tell the time.
  bool WantsClock() const { return repeating.has_value(); }
};

// Whether translating `event` reads the keyboard's state (a character, the modifiers of a move)
// or writes it, so that the state must be the one in force.
bool ReadsKeyboard(const InputEvent& event);

// Delivers `event` to the handler it belongs to, if any, and updates `state`.
void Translate(const InputEvent& event, TranslationState& state, FormEvents& events);

}  // namespace orvinade::desktop
