/*
 * Interns the atoms the window needs and sets the properties a window manager reads. InternAtoms
 * has to come first, as its result names several of the properties and types used by the other two
 * functions. Those only queue their requests: they neither flush nor look for errors, so a refusal
 * turns up later among the connection's events.
 */
#include "x11/window_properties.hpp"

#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <string>
#include <vector>

#include "toolkit/window_layout.hpp"
#include "x11/connection.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {
namespace {

// Format 8 means the length is in bytes. No terminating NUL is sent, so `text` need not have one.
void SetText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             std::string_view text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

}  // namespace

Atoms InternAtoms(xcb_connection_t* connection, int screen_number) {
  const std::string xsettings = "_XSETTINGS_S" + std::to_string(screen_number);
  // The order must match the fields of Atoms, which the return below fills by position. The view
  // of `xsettings` is valid only while that string lives.
  const std::array<std::string_view, 8> names = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
      "_NET_WM_PID",  "_NET_WM_ICON",     xsettings,      "_XSETTINGS_SETTINGS"};
  std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // All requests go out before the first reply is read, so the batch costs about one round trip
    // instead of eight. The 0 has the server create an atom that does not exist yet.
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()),
                                 names[i].data());
  }
  std::array<xcb_atom_t, names.size()> atoms{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const XcbOwned<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(connection, cookies[i], nullptr)};
    if (!reply) throw XFailure("the X server did not intern " + std::string(names[i]));
    atoms[i] = reply->atom;
  }
  return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
}

void SetWindowProperties(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms) {
  SetText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, layout::kCaption);
  SetText(connection, window, atoms.net_wm_name, atoms.utf8_string, layout::kCaption);
  // Instance and class, each ending in a NUL.
  static constexpr char kClass[] = "orvinade\0Orvinade";
  // sizeof counts both NULs, 8 + 1 + 8 + 1 = 18 bytes; a length taken with strlen would end after
  // the instance.
  xcb_icccm_set_wm_class(connection, window, sizeof kClass, kClass);

  // A fixed frame; no position hint, so the window manager places the window itself.
  xcb_size_hints_t size{};
  // Equal minimum and maximum sizes tell the window manager that the window cannot be resized.
  xcb_icccm_size_hints_set_min_size(&size, layout::kClientWidth, layout::kClientHeight);
  xcb_icccm_size_hints_set_max_size(&size, layout::kClientWidth, layout::kClientHeight);
  xcb_icccm_size_hints_set_base_size(&size, layout::kClientWidth, layout::kClientHeight);
  xcb_icccm_set_wm_normal_hints(connection, window, &size);

  xcb_icccm_wm_hints_t hints{};
  xcb_icccm_wm_hints_set_input(&hints, 1);
  xcb_icccm_wm_hints_set_normal(&hints);
  xcb_icccm_set_wm_hints(connection, window, &hints);

  xcb_atom_t protocols[] = {atoms.wm_delete_window};
  // Announces that the program handles close requests itself; a window manager commonly cuts off a
  // client that does not. The request then arrives as a client message carrying this atom.
  xcb_icccm_set_wm_protocols(connection, window, atoms.wm_protocols, 1, protocols);

  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.net_wm_pid,
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  // The pid means something only together with the machine it runs on.
  std::array<char, 256> host{};
  // The array starts zeroed and its last byte is withheld from the call, so even a truncated name
  // ends in a NUL. If the call fails, the property is simply left out.
  if (gethostname(host.data(), host.size() - 1) == 0) {
    const std::string_view name(host.data());
    SetText(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, name);
  }
}

// `icon` must hold size × size values, which is not checked here.
void SetWindowIcon(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms,
                   std::span<const std::uint32_t> icon, int size) {
  std::vector<std::uint32_t> data;
  data.reserve(icon.size() + 2);
  // The property starts with width and height, then the pixels row by row: a 2 × 2 icon makes 6
  // values. The length passed counts 32-bit values, not bytes.
  data.push_back(static_cast<std::uint32_t>(size));
  data.push_back(static_cast<std::uint32_t>(size));
  data.insert(data.end(), icon.begin(), icon.end());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.net_wm_icon,
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(data.size()), data.data());
}

}  // namespace orvinade::x11
