// How the process ends: the fatal report for every cause the viewer can meet (no display, a
// display that cannot be opened, an unsupported visual, a server that dies under it, a failing
// window request, failures escaping handlers), and the close request. Each case runs in a forked
// child against a private Xvfb that the parent owns and stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "private_xvfb.hpp"
#include "recording_events.hpp"
#include "shell/x11/fatal_report.hpp"
#include "shell/x11/x11_toolkit.hpp"
#include "x_readback.hpp"

namespace orvinade::testing {
namespace {

// The children fork from a parent that holds no toolkit and no thread.
void ForkedChildren() {
  // In the fast style the child is forked right at EXPECT_EXIT and sees the server and locals made
  // before it. The "threadsafe" style would execute the test program anew and run the test again
  // up to that point, starting a second server.
  GTEST_FLAG_SET(death_test_style, "fast");
}

// The toolkit is made inside the child, so its connection is never shared with the parent. Run has
// to end the process: returning from a noreturn function is undefined behaviour.
[[noreturn]] void RunViewer(RecordingEvents& events) {
  X11Toolkit toolkit;
  toolkit.Run(events);
}

TEST(FatalLine, IsOneLineBehindTheProgramName) {
  EXPECT_EQ(x11::FatalLine("cannot frob: no"), "orvinade: cannot frob: no\n");
  // Line breaks become spaces one for one: the inner "\n" gives one, the closing "\r\n" gives two,
  // and then the report's own newline follows.
  EXPECT_EQ(x11::FatalLine("two\nlines\r\n"), "orvinade: two lines  \n");
  // Any other control character cannot reach the terminal either.
  EXPECT_EQ(x11::FatalLine("red \x1b[31m\a bell"), "orvinade: red \\x1b[31m\\x07 bell\n");
}

TEST(NoServer, WithoutADisplayTheReportSaysTheViewerNeedsOne) {
  ForkedChildren();
  // Each report is a regular expression matched against the child's standard error. Where it runs
  // from ^ to \n$, it also proves that nothing else was written.
  const struct {
    const char* display;  // nullptr: unset
    const char* report;
  } cases[] = {
      {nullptr,
       "^orvinade: no X display: DISPLAY is not set; the viewer needs an X display \\(on a "
       "Wayland desktop, XWayland\\)\n$"},
      {"", "^orvinade: no X display: DISPLAY is not set"},
      // Nobody listens there.
      {":64999", "^orvinade: cannot open the X display \":64999\": [^\n]+\n$"},
      {"no such display", "^orvinade: cannot open the X display \"no such display\": [^\n]+\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    // The environment is changed in the child, so one case leaves nothing behind for the next.
    EXPECT_EXIT(
        {
          if (c.display != nullptr) {
            setenv("DISPLAY", c.display, 1);
          } else {
            unsetenv("DISPLAY");
          }
          unsetenv("WAYLAND_DISPLAY");
          RecordingEvents events;
          RunViewer(events);
        },
        ::testing::ExitedWithCode(1), c.report);
  }
}

TEST(NoServer, ADepth8ScreenIsAnUnsupportedVisual) {
  ForkedChildren();
  // The argument is the screen depth, the same 8 that the report must name.
  PrivateXvfb server(8);
  EXPECT_EXIT(
      {
        setenv("DISPLAY", server.display_name().c_str(), 1);
        RecordingEvents events;
        RunViewer(events);
      },
      ::testing::ExitedWithCode(1),
      "^orvinade: unsupported visual: the screen's visual is [A-Za-z]+ of depth 8 and it offers "
      "no TrueColor visual of depth 16, 24 or 30\n$");
}

class RunTest : public ::testing::Test {
 protected:
  // Starts a new server for each test, since some tests kill theirs. DISPLAY is set in the parent,
  // and the children inherit it through the fork.
  void SetUp() override {
    ForkedChildren();
    server.emplace(24);
    ASSERT_EQ(setenv("DISPLAY", server->display_name().c_str(), 1), 0);
  }
  std::optional<PrivateXvfb> server;
  // A child works on its own copy after the fork. Calls recorded there never reach the parent, so
  // a check on them has to run in the child and come back as an exit status.
  RecordingEvents events;
};

TEST_F(RunTest, ALostConnectionEndsTheProgramWithItsReport) {
  EXPECT_EXIT(
      {
        X11Toolkit toolkit;
        events.on_activate = [&] {
          // One pump while the server still lives, so that the loss happens on a connection
          // already in use.
          toolkit.PumpEvents();
          kill(server->pid(), SIGKILL);
          for (;;) toolkit.PumpEvents();  // the pump must notice, not spin
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1),
      "^orvinade: lost the connection to the X display \":[0-9]+\": [^\n]+\n$");
}

TEST_F(RunTest, AShownFrameAfterTheServerDiedIsFatalToo) {
  EXPECT_EXIT(
      {
        X11Toolkit toolkit;
        events.on_activate = [&] {
          kill(server->pid(), SIGKILL);
          // No pump follows the kill, so the loss must be noticed by ShowPicture itself. The loop
          // is there because requests written before the loss is seen can still appear to succeed.
          for (;;) toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1), "^orvinade: lost the connection to the X display");
}

TEST_F(RunTest, AWindowRequestTheServerRefusesReachesTheFatalReport) {
  EXPECT_EXIT(
      {
        X11Toolkit toolkit;
        events.on_activate = [&] {
          // Another client takes the window away; the quit action's request then fails.
          XReadback other(server->display_name());
          xcb_destroy_window(other.connection(), toolkit.WindowId());
          // X keeps requests in order only within one connection. Without this wait the toolkit's
          // request could reach the server before the window is destroyed, and would then succeed.
          other.Sync();
          toolkit.WindowRequest();
          // Reached only if the request did not throw; the process would then end without the
          // expected report.
          toolkit.EndProcess();
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1),
      "^orvinade: cannot clear the window: X error BadWindow \\(3\\) on request 61 "
      "\\(ClearArea\\)\n$");
}

TEST_F(RunTest, ACloseRequestDuringTheLoadingPumpsEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        X11Toolkit toolkit;
        events.on_activate = [&] {
          toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
          XReadback other(server->display_name());
          xcb_client_message_event_t close{};
          close.response_type = XCB_CLIENT_MESSAGE;
          close.format = 32;
          close.window = toolkit.WindowId();
          // A close request as window managers send it: a WM_PROTOCOLS message of 32-bit items,
          // with WM_DELETE_WINDOW in the first and a timestamp in the second.
          close.type = other.Atom("WM_PROTOCOLS");
          close.data.data32[0] = other.Atom("WM_DELETE_WINDOW");
          close.data.data32[1] = XCB_CURRENT_TIME;
          // With an empty event mask the server delivers the message to the client that created
          // the window, which is the toolkit.
          xcb_send_event(other.connection(), 0, toolkit.WindowId(), XCB_EVENT_MASK_NO_EVENT,
                         reinterpret_cast<const char*>(&close));
          // Makes sure the server has handled the message before the pumps begin; otherwise they
          // could all run before it arrives.
          other.Sync();
          // Takes "Image2" to "Image24" with a pump after each, 23 chances to follow the request.
          for (int i = 1; i < 24; ++i) {
            toolkit.HolderPicture("Image" + std::to_string(i + 1));
            toolkit.PumpEvents();
          }
          // Status 3 keeps a request that was ignored apart from the expected 0.
          std::_Exit(3);  // the close request was not followed
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(RunTest, TheActivationComesOnceTheWindowIsOnScreen) {
  EXPECT_EXIT(
      {
        X11Toolkit toolkit;
        events.on_activate = [&] {
          XReadback other(server->display_name());
          // Asked over a second connection, so the answer is the server's view of the window and
          // not the toolkit's. The reply is null on error, which the next step tests, and is freed
          // by the caller.
          xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
              other.connection(), xcb_get_window_attributes(other.connection(), toolkit.WindowId()),
              nullptr);
          const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
          free(attributes);
          // 40 and 41 differ from the 0 and 1 that the other tests expect of the viewer, so an
          // early end cannot pass for a result. Exactly one call may have been recorded by now.
          std::_Exit(viewable && events.calls.size() == 1 ? 40 : 41);
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

TEST_F(RunTest, FailuresEscapingTheActivationOrAHandlerAreFatal) {
  struct Case {
    std::function<void(X11Toolkit&)> activation;
    const char* report;
  };
  // The first two cases separate a std::exception, whose text is reported, from a thrown int,
  // which has no text and gives "unknown failure".
  const Case cases[] = {
      {[](X11Toolkit&) { throw std::runtime_error("the loop broke"); },
       "^orvinade: the loop broke\n$"},
      {[](X11Toolkit&) { throw 42; }, "^orvinade: unknown failure\n$"},
      {[](X11Toolkit& t) { t.HolderPicture("Image25"); },
       "^orvinade: there is no frame holder named \"Image25\"\n$"},
      {[](X11Toolkit& t) { t.ShowPicture(std::make_shared<const Picture>()); },
       "^orvinade: cannot show a picture that no frame holder carries\n$"},
      // A key handler that throws, reached through the pump.
      {[this](X11Toolkit& t) {
         // Set in the child's copy of events, so the other cases do not get this hook.
         events.on_key = [](std::int16_t) { throw std::out_of_range("frame index 24"); };
         XReadback other(server->display_name());
         xcb_key_press_event_t key{};
         key.response_type = XCB_KEY_PRESS;
         key.detail = 38;  // "a" in the server's keymap
         key.event = t.WindowId();
         key.root = other.screen()->root;
         key.same_screen = 1;
         // With this mask the event goes to the clients that selected key presses on the window,
         // so the toolkit must have done so to receive it.
         xcb_send_event(other.connection(), 0, t.WindowId(), XCB_EVENT_MASK_KEY_PRESS,
                        reinterpret_cast<const char*>(&key));
         other.Sync();
         // Pumps until the key arrives; the handler's exception then has to travel through
         // PumpEvents and the activation to Run.
         for (;;) t.PumpEvents();
       },
       "^orvinade: frame index 24\n$"},
  };
  // All cases share the fixture's server, which none of them kills; each child opens a toolkit of
  // its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          X11Toolkit toolkit;
          events.on_activate = [&] { c.activation(toolkit); };
          toolkit.Run(events);
        },
        ::testing::ExitedWithCode(1), c.report);
  }
}

}  // namespace
}  // namespace orvinade::testing
