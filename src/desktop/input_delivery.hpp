// Input events handed to the translation in their order, each with the keyboard state in force
// where it stands: the toolkit's keyboard is asked for a fresh state only by an event that reads
// it, so that a keymap that changed is read once, when it is needed.
#pragma once

#include <cstdint>

#include "desktop/input_event.hpp"
#include "desktop/input_translation.hpp"
#include "toolkit/toolkit.hpp"

struct xkb_state;

namespace orvinade::desktop {

// A toolkit's keyboard as the delivery sees it.
class KeyboardSource {
 public:
  virtual ~KeyboardSource() = default;
  // The state to read keys with, a changed keymap read first; null before there is one. The last
  // state given stays valid until this replaces it. Throws when the keymap cannot be read.
  virtual xkb_state* Fresh() = 0;
  // Whether `modifiers` belong to a keymap still to be read, which then keeps them.
  virtual bool KeepForWaiting(const ModifiersEvent& modifiers) {
    static_cast<void>(modifiers);
    return false;
  }
};

class InputDelivery {
 public:
  InputDelivery(KeyboardSource& keyboard, TranslationState initial);

  // Translates `event`; a handler may end the process here.
  void Take(const InputEvent& event, FormEvents& events);
  // The held key's repeats due by `now` on the events' clock, if a key is held.
  void Tell(std::uint32_t now, FormEvents& events);

  const TranslationState& translation() const { return translation_; }

 private:
  KeyboardSource& keyboard_;
  TranslationState translation_;
};

}  // namespace orvinade::desktop
