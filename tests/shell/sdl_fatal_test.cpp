// How the process ends: the quit path, the window system's close request, the fatal error report
// and the refusal to run without a display. Each case runs in a child process.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "shell/sdl_fatal.hpp"
#include "shell_test_support.hpp"

namespace orvinade::testing {
namespace {

// The parent holds no SDL state worth inheriting; each child starts the binary afresh.
void ChildrenStartAfresh() {
  // In this style a child runs the test again from its start, including SetUp, and skips earlier
  // death tests until it reaches its own. The style therefore has to be set before the first
  // EXPECT_EXIT, and whatever a case prepares beforehand must come out the same on the second run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The key handler turns a delivered character into an exit status of its own: 'x' is 0x78, its low
// five bits are 24, so the child would leave with 124. A test that expects status 0 thereby also
// proves that no character got through.
class EndTest : public BuiltToolkit {
 protected:
  void SetUp() override {
    ChildrenStartAfresh();
    BuiltToolkit::SetUp();
    // A character delivered after the end would leave with its own status.
    events.on_key = [](std::int16_t key) { std::_Exit(100 + (key & 0x1F)); };
  }
};

TEST(FatalLine, IsOneLineBehindTheProgramName) {
  // Each line break or carriage return in the message becomes one space, so "\r\n" at the end
  // leaves two spaces before the closing newline.
  EXPECT_EQ(FatalLine("cannot create the window: no"), "orvinade: cannot create the window: no\n");
  EXPECT_EQ(FatalLine("two\nlines\r\n"), "orvinade: two lines  \n");
  EXPECT_EQ(FatalLine(""), "orvinade: \n");
}

TEST_F(EndTest, FatalErrorReportsOneLineAndExitsWithFailure) {
  EXPECT_EXIT(toolkit->FatalError("cannot frob the widget: it is gone"),
              ::testing::ExitedWithCode(1), "^orvinade: cannot frob the widget: it is gone\n$");
}

// The character is still queued when the process ends. Delivering it first would give status 124
// instead of 0.
TEST_F(EndTest, EndProcessExitsAtOnceWithSuccess) {
  EXPECT_EXIT(
      {
        Push(Text("x"));
        toolkit->EndProcess();
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(EndTest, CloseRequestsEndTheProcessLikeTheQuitAction) {
  // Both forms of closing are followed by a character in the same pump, which must end before
  // reaching it.
  for (const SDL_Event close : {SDL_Event{SDL_QUIT}, WindowEvent(SDL_WINDOWEVENT_CLOSE)}) {
    SCOPED_TRACE(close.type);
    EXPECT_EXIT(Pump({close, Text("x")}), ::testing::ExitedWithCode(0), "^$");
  }
}

// The counterpart of the case above: with the character ahead of the close request, its handler
// runs first and leaves with 100 + 3 = 103.
TEST_F(EndTest, EventsBeforeTheCloseRequestAreStillDelivered) {
  EXPECT_EXIT(Pump({Text("c"), SDL_Event{SDL_QUIT}}), ::testing::ExitedWithCode(100 + ('c' & 0x1F)),
              "");
}

// Unlike EndTest, these tests start with no built toolkit, because Run itself is under test. The
// dummy driver has to be chosen before Run so that no display is needed.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChildrenStartAfresh();
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
  }
  RecordingEvents events;
};

TEST_F(RunTest, FailuresEscapingTheActivationAreFatal) {
  SdlToolkit toolkit;
  // An exception derived from std::exception is reported by its message. The thrown int has none,
  // which leads to the general text. The last pattern has no end anchor and so checks only how the
  // report begins.
  const struct {
    std::function<void()> activation;
    const char* report;
  } cases[] = {
      {[] { throw std::runtime_error("the loop broke"); }, "^orvinade: the loop broke\n$"},
      {[] { throw 42; }, "^orvinade: unknown failure\n$"},
      {[&] { toolkit.HolderPicture("Image25"); },
       "^orvinade: there is no frame holder named \"Image25\"\n$"},
      {[&] { toolkit.ShowPicture(std::make_shared<const Picture>()); },
       "^orvinade: cannot show a picture that no frame holder carries\n$"},
      {[&] { toolkit.ShowPicture(nullptr); }, "^orvinade: cannot show"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    events.on_activate = c.activation;
    EXPECT_EXIT(toolkit.Run(events), ::testing::ExitedWithCode(1), c.report);
  }
}

// The exception starts in the key handler and passes through PumpEvents and the activation before
// it is reported, here with nothing but its own message.
TEST_F(RunTest, FailuresInHandlersCalledFromThePumpAreFatal) {
  SdlToolkit toolkit;
  events.on_activate = [&] {
    Push(Text("z"));
    toolkit.PumpEvents();
  };
  events.on_key = [](std::int16_t) { throw std::out_of_range("frame index 24"); };
  EXPECT_EXIT(toolkit.Run(events), ::testing::ExitedWithCode(1), "^orvinade: frame index 24\n$");
}

// Status 40 means that the window was visible and exactly one call had been recorded; 41 means
// that one of these failed. The last holder's picture is fetched too, since a missing one would
// end the child with a fatal report instead.
TEST_F(RunTest, ActivationComesOnceTheWindowIsShownWithItsPictures) {
  SdlToolkit toolkit;
  events.on_activate = [&] {
    const bool shown = toolkit.Window() != nullptr &&
                       (SDL_GetWindowFlags(toolkit.Window()) & SDL_WINDOW_SHOWN) != 0;
    toolkit.HolderPicture("Image24");
    std::_Exit(shown && events.calls.size() == 1 ? 40 : 41);
  };
  EXPECT_EXIT(toolkit.Run(events), ::testing::ExitedWithCode(40), "");
}

// The character is only queued when the activation returns, so status 42 can come only from Run
// going on to deliver events.
TEST_F(RunTest, AReturningActivationLeavesTheWindowAnswering) {
  SdlToolkit toolkit;
  events.on_activate = [] { Push(Text("q")); };
  events.on_key = [](std::int16_t key) { std::_Exit(key == 'q' ? 42 : 43); };
  EXPECT_EXIT(toolkit.Run(events), ::testing::ExitedWithCode(42), "");
}

TEST(NoDisplay, WithoutADisplayTheWindowIsNotBuilt) {
  ChildrenStartAfresh();
  // With no driver requested, SDL falls back to one that needs no display, and that choice must be
  // refused. With x11 requested, starting the video already fails.
  const struct {
    const char* requested;  // SDL_VIDEODRIVER, or unset
    const char* report;
  } cases[] = {
      {nullptr,
       "orvinade: no display: cannot open a window without a display \\(SDL chose the [a-z]+ "
       "driver\\)\n$"},
      {"x11", "orvinade: cannot start the video: [^\n]+\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested ? c.requested : "unset");
    // The environment changes stay in the child. An activation that came after all would leave
    // with 0 and fail the expected status 1.
    EXPECT_EXIT(
        {
          if (c.requested) {
            setenv("SDL_VIDEODRIVER", c.requested, 1);
          } else {
            unsetenv("SDL_VIDEODRIVER");
          }
          unsetenv("DISPLAY");
          unsetenv("WAYLAND_DISPLAY");
          RecordingEvents events;
          events.on_activate = [] { std::_Exit(0); };
          SdlToolkit toolkit;
          toolkit.Run(events);
        },
        // Libraries SDL probes on the way may have had their own say on stderr first.
        ::testing::ExitedWithCode(1), std::string("(^|\n)") + c.report);
  }
}

}  // namespace
}  // namespace orvinade::testing
