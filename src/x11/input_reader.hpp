// X's input events read as the one input event the translation takes: the viewer's window's keys,
// buttons, moves and focus, and XKB's notices of the keyboard's state.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "desktop/input_event.hpp"

namespace orvinade::x11 {

// The input an X event carries, or nothing for an event that is not input or that names another
// window than `window`, the viewer's: another client can send the viewer's window an event whose
// window field is the root. `xkb_event_base` is the first event code of the XKB extension.
std::optional<desktop::InputEvent> ReadInput(const xcb_generic_event_t& event, xcb_window_t window,
                                             std::uint8_t xkb_event_base);

}  // namespace orvinade::x11
