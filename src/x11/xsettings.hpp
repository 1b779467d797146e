// The desktop's double-click time as an XSETTINGS manager publishes it (Net/DoubleClickTime):
// the parsing of the settings, and their reading at start-up.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>

namespace orvinade::x11 {

// Net/DoubleClickTime from the bytes of an _XSETTINGS_SETTINGS property, if it is there as a
// positive integer and the bytes are well formed.
std::optional<std::uint32_t> ParseDoubleClickTime(std::span<const std::uint8_t> settings);

// The manager's double-click time on the screen, or nothing when no manager runs or it publishes
// none. `selection` is the atom _XSETTINGS_S<screen>, `property` _XSETTINGS_SETTINGS.
std::optional<std::uint32_t> ReadDoubleClickTime(xcb_connection_t* connection, xcb_atom_t selection,
                                                 xcb_atom_t property);

}  // namespace orvinade::x11
