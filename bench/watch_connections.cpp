/*
 * Builds the pair of connections in a local `WatchConnections`, so a throw at any check closes
 * whatever was already opened.
 */
#include "watch_connections.hpp"

#include <xcb/damage.h>
#include <xcb/res.h>

#include <stdexcept>

#include "xcb_reply.hpp"

namespace orvinade::bench {

WatchConnections ConnectWatch(const std::string& display_name, const std::string& who) {
  const auto fail = [&who](const std::string& why) { return std::runtime_error(who + ": " + why); };
  WatchConnections w;
  int screen_number = 0;
  w.events.reset(xcb_connect(display_name.c_str(), &screen_number));
  w.capture.reset(xcb_connect(display_name.c_str(), nullptr));
  // xcb_connect returns a connection object even on failure, never null, so the error state has to
  // be asked for.
  if (xcb_connection_has_error(w.events.get()) != 0 ||
      xcb_connection_has_error(w.capture.get()) != 0) {
    throw fail("cannot connect to " + display_name);
  }
  xcb_connection_t* c = w.events.get();
  xcb_connection_t* capture = w.capture.get();
  // This extension data belongs to the connection's cache and must not be freed, unlike the
  // replies held in XcbReply below.
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(capture, &xcb_res_id);
  if (damage == nullptr || damage->present == 0) throw fail("the server has no DAMAGE");
  if (res == nullptr || res->present == 0) throw fail("the server has no X-Resource");
  // The server assigns each extension its first event code at run time, so the code to compare
  // with is computed here.
  w.damage_event = static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
  // Both extensions want their version asked before any other request.
  const XcbReply<xcb_damage_query_version_reply_t> damage_version{
      xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr)};
  const XcbReply<xcb_res_query_version_reply_t> res_version{
      xcb_res_query_version_reply(capture, xcb_res_query_version(capture, 1, 2), nullptr)};
  if (!damage_version || !res_version) throw fail("an extension refused its version");

  // `screen_number` comes from the display name: for ":5.1" it is 1, so the loop advances once;
  // `rem` reaching 0 means there is no such screen.
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) throw fail("no screen " + std::to_string(screen_number));
  w.root = screens.data->root;
  const std::uint32_t structure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The check waits for the server's answer, so on success the selection is already in force when
  // this returns; null means no error.
  const XcbReply<xcb_generic_error_t> refused{xcb_request_check(
      c, xcb_change_window_attributes_checked(c, w.root, XCB_CW_EVENT_MASK, &structure))};
  if (refused) throw fail("the root window's structure cannot be watched");
  return w;
}

}  // namespace orvinade::bench
