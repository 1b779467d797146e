// What the window tells the window manager: caption, class, fixed size, the close protocol, the
// process and machine, the icon and the input hint.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <span>

namespace orvinade::x11 {

struct Atoms {
  xcb_atom_t wm_protocols = XCB_NONE;
  xcb_atom_t wm_delete_window = XCB_NONE;
  xcb_atom_t net_wm_name = XCB_NONE;
  xcb_atom_t utf8_string = XCB_NONE;
  xcb_atom_t net_wm_pid = XCB_NONE;
  xcb_atom_t net_wm_icon = XCB_NONE;
  xcb_atom_t xsettings_selection = XCB_NONE;  // _XSETTINGS_S<screen>
  xcb_atom_t xsettings_settings = XCB_NONE;
};

// Interns every atom in one batch of requests and one wait for the replies. Throws XFailure when
// the server does not answer.
Atoms InternAtoms(xcb_connection_t* connection, int screen_number);

// WM_NAME, _NET_WM_NAME, WM_CLASS, WM_NORMAL_HINTS (minimum = maximum = the client size, no
// position), WM_HINTS (takes input), WM_PROTOCOLS with WM_DELETE_WINDOW, _NET_WM_PID and
// WM_CLIENT_MACHINE.
void SetWindowProperties(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms);

// _NET_WM_ICON: one square icon of `size` pixels as 0xAARRGGBB values.
void SetWindowIcon(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms,
                   std::span<const std::uint32_t> icon, int size);

}  // namespace orvinade::x11
