// The words for a compositor's protocol error and for what it sent that cannot be read, through a
// fake compositor: each error names its object, its code and the compositor's own message, with
// the message's control characters escaped, whatever errno libwayland gives the code; an event
// the interface does not have is named as libwayland names it.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/startup_deadline.hpp"
#include "fake_compositor.hpp"
#include "wayland/compositor.hpp"

namespace orvinade::testing {
namespace {

// A message with an escape sequence and a line break in it.
constexpr const char* kMessage = "bad request\x1b[31m\nhere";
constexpr const char* kEscapedMessage = "\"bad request\\x1b[31m\\x0ahere\"";

struct FailureCase {
  const char* name;
  // Makes the compositor fail the client; returns the report that must follow.
  std::function<std::string(FakeCompositor::Server&)> fail;
};

std::string ProtocolError(const std::string& object, std::uint32_t code) {
  return "the Wayland compositor \"wayland-fake\" reported a protocol error on " + object +
         " (code " + std::to_string(code) + "): " + kEscapedMessage;
}

// An error on the display object itself, whose codes libwayland turns into errnos of their own.
FailureCase OnDisplay(std::uint32_t code) {
  return {"wl_display", [code](FakeCompositor::Server& s) {
            wl_resource_post_error(wl_client_get_object(s.client(), 1), code, "%s", kMessage);
            return ProtocolError("wl_display@1", code);
          }};
}

TEST(CompositorFailure, EachProtocolErrorNamesItsObjectCodeAndMessage) {
  const FailureCase cases[] = {
      OnDisplay(WL_DISPLAY_ERROR_INVALID_OBJECT),
      OnDisplay(WL_DISPLAY_ERROR_INVALID_METHOD),
      OnDisplay(WL_DISPLAY_ERROR_NO_MEMORY),
      OnDisplay(WL_DISPLAY_ERROR_IMPLEMENTATION),
      OnDisplay(7),  // a code wl_display does not have
      {"another object",
       [](FakeCompositor::Server& s) {
         wl_resource* seat = s.Newest("wl_seat");
         wl_resource_post_error(seat, 1, "%s", kMessage);
         return ProtocolError("wl_seat@" + std::to_string(wl_resource_get_id(seat)), 1);
       }},
      {"an object the client has destroyed",
       [](FakeCompositor::Server& s) {
         wl_resource_post_error(s.Newest("wl_surface"), 2, "%s", kMessage);
         return ProtocolError("an object the viewer had destroyed", 2);
       }},
      {"an event the interface does not have",
       [](FakeCompositor::Server& s) {
         // wl_display's event 7, written as the compositor's next message.
         wl_client_flush(s.client());
         const std::uint32_t message[] = {1, (8u << 16) | 7u};
         EXPECT_EQ(write(wl_client_get_fd(s.client()), message, sizeof message),
                   static_cast<ssize_t>(sizeof message));
         return std::string(
             "the connection to the Wayland compositor \"wayland-fake\" failed: "
             "interface 'wl_display' has no event 7");
       }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCompositor fake;
    setenv("XDG_RUNTIME_DIR", fake.runtime_dir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", fake.socket_name().c_str(), 1);
    desktop::StartupDeadline deadline;
    wayland::Compositor compositor(deadline);
    // A surface made and destroyed, which the compositor has not forgotten yet.
    fake.Run([](FakeCompositor::Server& s) { s.KeepDestroyedObjects(); });
    wl_surface_destroy(wl_compositor_create_surface(compositor.globals().compositor));
    compositor.Roundtrip();

    std::string expected;
    fake.Run([&](FakeCompositor::Server& s) { expected = c.fail(s); });
    pollfd in{wl_display_get_fd(compositor.display()), POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 10000), 1) << "nothing came from the compositor";
    try {
      compositor.Pump();
      ADD_FAILURE() << "the pump took the failure without a word";
    } catch (const wayland::WaylandFailure& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

}  // namespace
}  // namespace orvinade::testing
