// How the process ends: the fatal report for every cause the viewer can meet (no display, a
// display that cannot be opened, a server that refuses, closes or never answers the set-up, an
// unsupported visual, a server that dies under it, a window destroyed by another client, a
// failing window request, failures escaping handlers), the close request, and what other
// clients' events naming other windows do not do. Each case runs in a forked child against a
// private Xvfb or a fake X server that the parent owns and stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/fatal_report.hpp"
#include "fake_x_server.hpp"
#include "private_xvfb.hpp"
#include "recording_events.hpp"
#include "viewer_child.hpp"
#include "window_manager.hpp"
#include "x11/x11_toolkit.hpp"
#include "x_readback.hpp"

namespace orvinade::testing {
namespace {

// The children fork from a parent that holds no toolkit and no thread.
void ForkedChildren() {
  GTEST_FLAG_SET(death_test_style, "fast");
}

// Sends `event` from another client to the viewer's window, for its owner alone, and returns
// once the server has handled it.
template <typename Event>
void SendToViewer(XReadback& other, const X11Toolkit& toolkit, const Event& event) {
  // Every event takes 32 bytes on the wire, though some structures are shorter.
  static_assert(sizeof event <= 32);
  char wire[32] = {};
  std::memcpy(wire, &event, sizeof event);
  xcb_send_event(other.connection(), 0, toolkit.WindowId(), XCB_EVENT_MASK_NO_EVENT, wire);
  other.Sync();
}

// The window manager's close request, as it would name the window `named`.
xcb_client_message_event_t CloseRequest(XReadback& other, xcb_window_t named) {
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = named;
  close.type = other.Atom("WM_PROTOCOLS");
  close.data.data32[0] = other.Atom("WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  return close;
}

[[noreturn]] void RunViewer(RecordingEvents& events) {
  ConnectOrReport()->Run(events);
}

TEST(FatalLine, IsOneLineBehindTheProgramName) {
  EXPECT_EQ(desktop::FatalLine("cannot frob: no"), "orvinade: cannot frob: no\n");
  EXPECT_EQ(desktop::FatalLine("two\nlines\r\n"), "orvinade: two lines  \n");
  // Any other control character cannot reach the terminal either.
  EXPECT_EQ(desktop::FatalLine("red \x1b[31m\a bell"), "orvinade: red \\x1b[31m\\x07 bell\n");
}

TEST(NoServer, WithoutADisplayTheReportSaysTheViewerNeedsOne) {
  ForkedChildren();
  const struct {
    const char* display;  // nullptr: unset
    const char* report;
  } cases[] = {
      {nullptr,
       "^orvinade: no X display: DISPLAY is not set; the viewer needs an X display \\(on a "
       "Wayland desktop, XWayland\\)\n$"},
      {"", "^orvinade: no X display: DISPLAY is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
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

// What a server or a DISPLAY can do to the opening of the display, each answered with one true
// line and status 1 within the 10 s the set-up may take and a second to spare.
struct OpenCase {
  const char* name;
  std::vector<FakeAnswer> server;  // empty: no fake server, and DISPLAY is `display`
  const char* display;
  const char* line;  // "{display}" stands for the display's name
  int connections;   // those a fake server must have taken
  int waits_s = 0;   // how long the viewer must have waited before it gave up
};

// A refusal that would turn the terminal red and ring its bell.
constexpr char kRudeReason[] = "go\x1b[31m away\a\r\nnow\n";
constexpr auto kOpenLimit = std::chrono::seconds(11);

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Describe(const ViewerEnd& end) {
  if (end.overran) return "still running at the limit, and killed";
  return (end.exited ? "exit status " : "killed by signal ") + std::to_string(end.code);
}

std::string CaseName(const ::testing::TestParamInfo<OpenCase>& param) {
  return param.param.name;
}

class OpeningTheDisplay : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpeningTheDisplay, EndsWithOneTrueLine) {
  const OpenCase& c = GetParam();
  std::unique_ptr<FakeXServer> server;
  std::string display = c.display != nullptr ? c.display : "";
  if (!c.server.empty()) {
    server = std::make_unique<FakeXServer>(c.server, kRudeReason);
    display = server->display_name();
  }
  std::string line = c.line;
  if (const auto at = line.find("{display}"); at != std::string::npos) {
    line.replace(at, 9, display);
  }

  const ViewerEnd end = RunViewerChild(display);
  EXPECT_EQ(end.stderr_text, line);
  EXPECT_TRUE(end.exited && end.code == 1) << Describe(end);
  EXPECT_LT(end.took, kOpenLimit);
  EXPECT_GE(end.took, std::chrono::seconds(c.waits_s));
  for (std::size_t i = 0; i + 1 < end.stderr_text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(end.stderr_text[i]);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " at " << i;
  }
  if (server) {
    EXPECT_EQ(server->Connections(), c.connections);
  }
}

constexpr char kLost[] =
    "orvinade: lost the connection to the X display \"{display}\": the server closed the "
    "connection or the socket failed\n";

INSTANTIATE_TEST_SUITE_P(
    Servers, OpeningTheDisplay,
    ::testing::Values(
        OpenCase{"ClosesAfterReadingTheSetUp",
                 {FakeAnswer::kCloseAfterSetUp},
                 nullptr,
                 "orvinade: cannot open the X display \"{display}\": the X server closed the "
                 "connection during the set-up, on each of 3 tries (perhaps it was resetting)\n",
                 3},
        // A server that resets: the second try gets in, and then the server goes.
        OpenCase{"ClosesOnceThenTakesTheViewer",
                 {FakeAnswer::kCloseAfterSetUp, FakeAnswer::kAcceptThenClose},
                 nullptr,
                 kLost,
                 2},
        OpenCase{"NeverAnswers",
                 {FakeAnswer::kNeverAnswer},
                 nullptr,
                 "orvinade: cannot open the X display \"{display}\": the X server took the "
                 "connection but did not answer its set-up within 10 s\n",
                 1,
                 10},
        OpenCase{"RefusesWithControlCharacters",
                 {FakeAnswer::kRefuse},
                 nullptr,
                 "orvinade: cannot open the X display \"{display}\": the X server refused the "
                 "connection: go\\x1b[31m away\\x07\\x0d\\x0anow\n",
                 1},
        // Lost during the start-up: not blamed on whatever the first request was for.
        OpenCase{"ClosesAtTheFirstRequest", {FakeAnswer::kAcceptThenClose}, nullptr, kLost, 1},
        // Nothing walks a list of the set-up reply past its end.
        OpenCase{"AcceptsWithAVendorNamePastTheEnd",
                 {FakeAnswer::kAcceptWithVendorPastTheEnd},
                 nullptr,
                 "orvinade: cannot open the X display \"{display}\": the X server's set-up reply "
                 "is malformed: the vendor's name runs past its end, at 132 bytes\n",
                 1},
        OpenCase{"AcceptsWithNoScreen",
                 {FakeAnswer::kAcceptWithNoScreen},
                 nullptr,
                 "orvinade: cannot open the X display \"{display}\": the X server's set-up reply "
                 "is malformed: it lists no screen\n",
                 1},
        // The start-up's round trips have the same limit as the set-up.
        OpenCase{"AcceptsThenAnswersNothing",
                 {FakeAnswer::kAcceptThenSilence},
                 nullptr,
                 "orvinade: the X display \"{display}\" did not answer within 10 s\n",
                 1,
                 10},
        OpenCase{"AnnouncesAReplyOfSixteenGigabytes",
                 {FakeAnswer::kAcceptThenHugeReply},
                 nullptr,
                 "orvinade: the X display \"{display}\" did not answer within 10 s\n",
                 1,
                 10},
        // libxcb's own check of such a request would abort the program.
        OpenCase{"RepliesToARequestThatHasNoReply",
                 {FakeAnswer::kAcceptThenReplyToAttach},
                 nullptr,
                 "orvinade: the X server of the display \"{display}\" answered a request that "
                 "has no answer\n",
                 1}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Names, OpeningTheDisplay,
    ::testing::Values(
        OpenCase{"Malformed",
                 {},
                 "no such display",
                 "orvinade: cannot open the X display \"no such display\": the name is malformed "
                 "(it should read [host]:display[.screen], such as \":0\")\n",
                 0},
        OpenCase{"LeadingSpace",
                 {},
                 " :5",
                 "orvinade: cannot open the X display \" :5\": the name is malformed (\" \" is "
                 "not a host name)\n",
                 0},
        OpenCase{"ControlCharacters",
                 {},
                 ":\x1b[2J5\a",
                 "orvinade: cannot open the X display \":\\x1b[2J5\\x07\": the name is malformed "
                 "(it should read [host]:display[.screen], such as \":0\")\n",
                 0},
        // Nobody listens there.
        OpenCase{"NoSuchDisplay",
                 {},
                 ":64999",
                 "orvinade: cannot open the X display \":64999\": no X server is running there "
                 "(nothing listens at /tmp/.X11-unix/X64999)\n",
                 0},
        OpenCase{"NothingAtTheTcpPort",
                 {},
                 "127.0.0.9:59535",
                 "orvinade: cannot open the X display \"127.0.0.9:59535\": no X server is running "
                 "there (\"127.0.0.9\" refused a connection to port 65535)\n",
                 0},
        // The kernel refuses TCP to a multicast address before anything is sent.
        OpenCase{"UnreachableHost",
                 {},
                 "224.0.0.1:0",
                 "orvinade: cannot open the X display \"224.0.0.1:0\": the host \"224.0.0.1\" "
                 "cannot be reached (Network is unreachable)\n",
                 0},
        // A name with an empty label, which the resolver turns down without asking a server.
        OpenCase{"UnknownHost",
                 {},
                 "bad..name:0",
                 "orvinade: cannot open the X display \"bad..name:0\": no host named "
                 "\"bad..name\" is known\n",
                 0}),
    CaseName);

TEST(NoServer, ADepth8ScreenIsAnUnsupportedVisual) {
  ForkedChildren();
  PrivateXvfb server(8);
  EXPECT_EXIT(
      {
        setenv("DISPLAY", server.display_name().c_str(), 1);
        RecordingEvents events;
        RunViewer(events);
      },
      ::testing::ExitedWithCode(1),
      "^orvinade: unsupported visual: the screen's visual is [A-Za-z]+ of depth 8 and it offers "
      "no TrueColor visual of depth 15, 16, 24 or 30\n$");
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForkedChildren();
    server.emplace(24);
    ASSERT_EQ(setenv("DISPLAY", server->display_name().c_str(), 1), 0);
  }
  std::optional<PrivateXvfb> server;
  RecordingEvents events;
};

TEST_F(RunTest, ALostConnectionEndsTheProgramWithItsReport) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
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
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          kill(server->pid(), SIGKILL);
          for (;;) toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1), "^orvinade: lost the connection to the X display");
}

TEST_F(RunTest, AWindowRequestTheServerRefusesReachesTheFatalReport) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          // Another client takes the window away; the quit action's request then fails.
          XReadback other(server->display_name());
          xcb_destroy_window(other.connection(), toolkit.WindowId());
          other.Sync();
          toolkit.WindowRequest();
          toolkit.EndProcess();
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1),
      "^orvinade: cannot clear the window: X error BadWindow \\(3\\) on request 61 "
      "\\(ClearArea\\)\n$");
}

// A viewer that missed the notice may wait for events for ever; the alarm ends it instead.
constexpr unsigned kDestroyPatienceSeconds = 20;

constexpr const char* kDestroyedReport = "^orvinade: the window was destroyed by another client\n$";

TEST_F(RunTest, AWindowDestroyedByAnotherClientEndsTheProgramSayingSo) {
  const struct {
    const char* name;
    std::function<void(X11Toolkit&)> after_destroy;
  } cases[] = {
      // The loop's way: a frame shown, its copy waited for on the next one, a pump after each.
      {"showing and pumping",
       [](X11Toolkit& t) {
         for (int i = 0;; i = (i + 1) % 24) {
           t.ShowPicture(t.HolderPicture("Image" + std::to_string(i + 1)));
           t.PumpEvents();
         }
       }},
      // Every copy sent before the pump that finds the notice: refused, and queued behind it.
      {"several frames shown before a pump",
       [](X11Toolkit& t) {
         for (int i = 0; i < 24; ++i)
           t.ShowPicture(t.HolderPicture("Image" + std::to_string(i + 1)));
         t.Sync();
         for (;;) t.PumpEvents();
       }},
      // An activation that returns leaves the toolkit waiting for events.
      {"waiting for events", [](X11Toolkit&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          alarm(kDestroyPatienceSeconds);
          const auto connected = ConnectOrReport();
          X11Toolkit& toolkit = *connected;
          events.on_activate = [&] {
            XReadback other(server->display_name());
            xcb_destroy_window(other.connection(), toolkit.WindowId());
            other.Sync();
            c.after_destroy(toolkit);
          };
          toolkit.Run(events);
        },
        ::testing::ExitedWithCode(1), kDestroyedReport);
  }
}

TEST_F(RunTest, AWindowDestroyedWhileItIsBuiltEndsTheProgramSayingSo) {
  EXPECT_EXIT(
      {
        // Another client that destroys every window as soon as it is made: most often that is
        // while the frames are still uploaded, so the notice comes before the window is shown.
        alarm(kDestroyPatienceSeconds);
        XReadback other(server->display_name());
        const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(other.connection(), other.screen()->root, XCB_CW_EVENT_MASK,
                                     mask);
        other.Sync();
        std::thread([&other] {
          while (xcb_generic_event_t* event = xcb_wait_for_event(other.connection())) {
            if ((event->response_type & 0x7F) == XCB_CREATE_NOTIFY) {
              xcb_destroy_window(other.connection(),
                                 reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
              xcb_flush(other.connection());
            }
            std::free(event);
          }
        }).detach();
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          for (;;) toolkit.PumpEvents();
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(1), kDestroyedReport);
}

TEST_F(RunTest, ADestroyNoticeSentByAnotherClientIsNotBelieved) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          XReadback other(server->display_name());
          xcb_destroy_notify_event_t notice{};
          notice.response_type = XCB_DESTROY_NOTIFY;
          notice.event = notice.window = toolkit.WindowId();
          SendToViewer(other, toolkit, notice);
          toolkit.Sync();
          toolkit.PumpEvents();
          toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
          toolkit.Sync();
          toolkit.PumpEvents();
          std::_Exit(40);
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

TEST_F(RunTest, ACloseRequestDuringTheLoadingPumpsEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
          XReadback other(server->display_name());
          SendToViewer(other, toolkit, CloseRequest(other, toolkit.WindowId()));
          for (int i = 1; i < 24; ++i) {
            toolkit.HolderPicture("Image" + std::to_string(i + 1));
            toolkit.PumpEvents();
          }
          std::_Exit(3);  // the close request was not followed
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(RunTest, EventsSentNamingAnotherWindowReachNoHandlerAndCloseNothing) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          XReadback other(server->display_name());
          const xcb_window_t root = other.screen()->root;
          auto key = [&](xcb_window_t named) {
            xcb_key_press_event_t e{};
            e.response_type = XCB_KEY_PRESS;
            e.detail = 38;  // "a" in the server's keymap
            e.root = root;
            e.event = named;
            e.same_screen = 1;
            return e;
          };
          auto button = [&](std::uint8_t type) {
            xcb_button_press_event_t e{};
            e.response_type = type;
            e.detail = 1;
            e.root = root;
            e.event = root;
            e.event_x = 200;
            e.event_y = 150;
            e.same_screen = 1;
            return e;
          };
          xcb_motion_notify_event_t motion{};
          motion.response_type = XCB_MOTION_NOTIFY;
          motion.root = motion.event = root;
          motion.event_x = motion.event_y = 100;
          motion.same_screen = 1;
          SendToViewer(other, toolkit, key(root));
          SendToViewer(other, toolkit, button(XCB_BUTTON_PRESS));
          SendToViewer(other, toolkit, button(XCB_BUTTON_RELEASE));
          SendToViewer(other, toolkit, motion);
          SendToViewer(other, toolkit, CloseRequest(other, root));
          // The one event that names the viewer's window shows that the others were pumped too.
          SendToViewer(other, toolkit, key(toolkit.WindowId()));
          toolkit.Sync();  // every event sent is in this connection's queue
          toolkit.PumpEvents();
          const bool only_the_own_key =
              events.calls.size() == 2 && events.calls[1] == KeyPress('a');
          std::_Exit(only_the_own_key ? 40 : 41);
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

// Whether `window` is on screen, as another client of the server sees it.
bool Viewable(XReadback& other, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      other.connection(), xcb_get_window_attributes(other.connection(), window), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  return viewable;
}

TEST_F(RunTest, TheActivationComesOnceTheWindowIsOnScreen) {
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          XReadback other(server->display_name());
          const bool viewable = Viewable(other, toolkit.WindowId());
          std::_Exit(viewable && events.calls.size() == 1 ? 40 : 41);
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

// Behind a window manager the window shows when the manager maps it, not at the viewer's map:
// the activation waits for that, and frame 0, shown then, is on the screen.
TEST_F(RunTest, BehindAWindowManagerTheActivationComesOnceTheWindowIsOnScreen) {
  const WindowManager manager(server->display_name());
  EXPECT_EXIT(
      {
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] {
          XReadback other(server->display_name());
          const bool viewable = Viewable(other, toolkit.WindowId());
          if (!viewable) std::_Exit(41);
          toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
          toolkit.Sync();
          // The inner surface's top-left pixel is frame 0's, black, not the area's colour.
          std::_Exit(other.Pixels(toolkit.WindowId(), 3, 3)[2 * 3 + 2] == 0 ? 40 : 42);
        };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

// A window manager that drops the first request to show the window is asked again.
TEST_F(RunTest, AWindowManagerThatDropsTheFirstMapIsAskedAgain) {
  const ForgetfulWindowManager manager(server->display_name());
  EXPECT_EXIT(
      {
        alarm(20);  // a viewer that waits for ever is killed, and the test fails
        const auto connected = ConnectOrReport();
        X11Toolkit& toolkit = *connected;
        events.on_activate = [&] { std::_Exit(40); };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(40), "^$");
}

TEST_F(RunTest, FailuresEscapingTheActivationOrAHandlerAreFatal) {
  struct Case {
    std::function<void(X11Toolkit&)> activation;
    const char* report;
  };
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
         events.on_key = [](std::int16_t) { throw std::out_of_range("frame index 24"); };
         XReadback other(server->display_name());
         xcb_key_press_event_t key{};
         key.response_type = XCB_KEY_PRESS;
         key.detail = 38;  // "a" in the server's keymap
         key.event = t.WindowId();
         key.root = other.screen()->root;
         key.same_screen = 1;
         xcb_send_event(other.connection(), 0, t.WindowId(), XCB_EVENT_MASK_KEY_PRESS,
                        reinterpret_cast<const char*>(&key));
         other.Sync();
         for (;;) t.PumpEvents();
       },
       "^orvinade: frame index 24\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          const auto connected = ConnectOrReport();
          X11Toolkit& toolkit = *connected;
          events.on_activate = [&] { c.activation(toolkit); };
          toolkit.Run(events);
        },
        ::testing::ExitedWithCode(1), c.report);
  }
}

}  // namespace
}  // namespace orvinade::testing
