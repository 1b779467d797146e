// The pointer over the picture on a headless sway, as on X11: in speed mode its position sets
// the pace, a click switches to jog mode where vertical moves turn the model by hand and the next
// click puts the run back, and two presses 300 ms apart at the starting pace are a double-click
// that quits. The seat's cursor is moved with swaymsg and clicked through the test's own pointer
// device; the paces are judged on the pictures the viewer asked sway to show, as libwayland
// logs them. The viewer sends at most one picture per frame sway asks for, so sway's output
// presents at 500 Hz here: each tick of jog mode's pace (20 ms) is then asked for within its
// own time, and the log still counts the ticks at that pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "sway_session.hpp"

namespace orvinade::e2e {
namespace {

// The starting pace is a quarter second per tick, at most six frames a second.
constexpr double kFastestStartingRate = 6.0;
// The ticks the starting pace is judged on: enough that one late read cannot make it look fast.
constexpr long kStartingPaceTicks = 6;
// The changes on screen a pace is judged on, once it has taken over, and the ticks that may
// still run at the old pace after the event was sent.
constexpr std::size_t kPaceChanges = 30;
constexpr long kOldPaceTicks = 2;
// Spans short enough to tell a run forward from one backward that the resumed run is judged on.
constexpr long kTellingChanges = 10;
// A model standing in jog mode shows one frame for this long: fifteen ticks at jog mode's pace.
constexpr double kJogStandingTime = 0.3;
// The frames a second sway's output presents in these scenarios.
constexpr int kOutputRate = 500;

// Changes on screen over spans of fewer than twelve ticks, where one frame a tick forward
// cannot be mistaken for one backward.
long TellingChanges(const std::vector<Sample>& samples) {
  const std::vector<Span> spans = Spans(samples);
  return std::count_if(spans.begin(), spans.end(), [](const Span& span) {
    return span.from != span.to && span.ticks + span.ticks_unsure < kFrameCount / 2;
  });
}

class WaylandPointerTest : public CompositorTest<SwaySession> {
 protected:
  // libwayland logs the viewer's requests onto its stderr, for the samples' counts.
  void Launch(SwaySession& fresh) override {
    FastOutput(fresh);
    fresh.LaunchLogged();
  }
  static void FastOutput(SwaySession& fresh) {
    fresh.Swaymsg({"--", "output", "HEADLESS-1", "mode", "--custom",
                   "1024x768@" + std::to_string(kOutputRate) + "Hz"});
  }

  Watched WatchForChanges(std::size_t count) {
    return session().WatchUntil(
        [count](const std::vector<Sample>& seen) { return Changes(seen).size() >= count; });
  }
  // Until the viewer has shown `count` more frames since the first sample, by the counts.
  Watched WatchForTicks(long count) {
    return session().WatchUntil([count](const std::vector<Sample>& seen) {
      return seen.back().shows - (seen.front().shows + seen.front().shows_unsure) >= count;
    });
  }
  // The pace that follows an event sent just now, over `kPaceChanges` frames on screen.
  Watched WatchNewPace() {
    Watched settling = WatchForTicks(kOldPaceTicks);
    if (!settling.met) return settling;
    return WatchForChanges(kPaceChanges);
  }
  void ExpectFast(const Watched& fast, double least) {
    ASSERT_TRUE(fast.met) << Describe(fast.samples);
    EXPECT_EQ(Unrecognised(fast.samples), 0) << Describe(fast.samples);
    const Pace pace = PaceOf(fast.samples);
    EXPECT_GE(pace.at_most, least) << Describe(pace) << ":" << Describe(fast.samples);
  }
};

struct SpeedCase {
  const char* name;
  int x, y;  // window pixel
};

void PrintTo(const SpeedCase& c, std::ostream* out) {
  *out << c.name;
}

class WaylandSpeedTest : public WaylandPointerTest,
                         public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(WaylandSpeedTest, AMoveOverThePictureSpinsFarFaster) {
  // In on the sunken edge first, where the pointer reaches no handler: the speed-up comes from a
  // move over the picture, not from the pointer entering the window.
  session().PointerTo(1, 1);
  const Watched slow = WatchForTicks(kStartingPaceTicks);
  ASSERT_TRUE(slow.met) << Describe(slow.samples);
  EXPECT_LE(PaceOf(slow.samples).at_least, kFastestStartingRate)
      << Describe(PaceOf(slow.samples)) << ":" << Describe(slow.samples);
  session().PointerTo(GetParam().x, GetParam().y);
  ExpectFast(WatchNewPace(), 15.0);
  // The fastest pace shows far more frames than the compositor reads; the viewer keeps up.
  EXPECT_TRUE(session().viewer().Running()) << session().viewer().Stderr();
}

// The top-left inner pixel gives the fastest pace, the centre a middling one.
const SpeedCase kSpeedCases[] = {
    {"TopLeftInnerPixel", 2, 2},
    {"Centre", 258, 194},
};

INSTANTIATE_TEST_SUITE_P(Positions, WaylandSpeedTest, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& test) { return std::string(test.param.name); });

// At the fastest pace the ticks come far faster than sway presents frames: the frames still
// advance on screen, no more pictures go to sway than it presents frames, and a key read in one
// tick acts on the next, whose picture is the next one sent.
TEST_F(WaylandPointerTest, AtTheFastestPaceTheFramesAdvanceAndAKeyActsOnTheNextTick) {
  SwaySession& s = session();
  s.PointerTo(2, 2);
  const Watched fast = WatchNewPace();
  ASSERT_TRUE(fast.met) << "the frames did not advance on screen:" << Describe(fast.samples);
  EXPECT_EQ(Unrecognised(fast.samples), 0) << Describe(fast.samples);
  // The least rate the log allows: a slow machine only lowers it.
  const Pace sent = PaceOf(fast.samples);
  EXPECT_LE(sent.at_least, 2.0 * kOutputRate)
      << "more pictures sent than sway presents frames: " << Describe(sent);

  const std::size_t earlier_presses = s.Logged().key_presses().size();
  s.Wtype({"/"});
  const std::optional<int> stopped = s.SettledFrame(0.5);
  ASSERT_TRUE(stopped.has_value()) << "the model did not stop";
  const RequestLog& log = s.Logged();
  ASSERT_GT(log.key_presses().size(), earlier_presses) << "no key press read";
  // The stop keeps the frame of the tick that read the key, and every picture sent after it is
  // that one. The first commit sway logs after sending the press may still be the viewer's answer
  // to a frame asked for before the press reached it: one picture per frame asked for, so no more
  // than one is under way, and every picture from the second on is the stopped one.
  const std::vector<Show>& shows = log.shows();
  const std::size_t first = log.key_presses()[earlier_presses];
  ASSERT_GE(shows.size(), first + 3) << "too few pictures sent after the key";
  for (std::size_t i = first + 1; i < shows.size(); ++i) {
    EXPECT_EQ(shows[i].buffer, shows.back().buffer)
        << "picture " << i - first << " after the key, at " << shows[i].t << " s";
  }
}

TEST_F(WaylandPointerTest, JogMovesStepTheModelAndTheNextClickResumesTheRun) {
  SwaySession& s = session();
  s.PointerTo(256, 100);
  s.Click();
  // The click alone leaves the run going at the move's speed-mode pace; the first move stops it.
  const Watched going = WatchNewPace();
  ASSERT_TRUE(going.met) << "the click stopped the run:" << Describe(going.samples);
  s.PointerTo(256, 120);
  const std::optional<int> settled = s.SettledFrame(kJogStandingTime);
  ASSERT_TRUE(settled.has_value()) << "the first move in jog mode did not stop the model";
  int frame = *settled;

  struct Move {
    int x, y;
    int step;
  };
  // Down steps forward, up steps back, sideways counts as down.
  const Move moves[] = {{256, 150, 1}, {256, 130, -1}, {256, 100, -1}, {320, 100, 1}};
  for (const Move& m : moves) {
    SCOPED_TRACE("move to (" + std::to_string(m.x) + ", " + std::to_string(m.y) + ")");
    s.PointerTo(m.x, m.y);
    // The step seen leaving the frame first, then the model standing where it went.
    const Watched left = s.WatchUntilNot(frame);
    ASSERT_TRUE(left.met) << "no step:" << Describe(left.samples);
    const std::optional<int> next = s.SettledFrame(kJogStandingTime);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(StepBetween(frame, *next), m.step) << "from " << frame << " to " << *next;
    frame = *next;
  }

  // Well over the double-click time since the first click: this is a click of its own.
  s.Click();
  const Watched settling = WatchForTicks(kOldPaceTicks);
  ASSERT_TRUE(settling.met) << Describe(settling.samples);
  // Long enough to judge the direction on spans too short to mistake it.
  const Watched resumed = s.WatchUntil([](const std::vector<Sample>& seen) {
    return Changes(seen).size() >= kPaceChanges && TellingChanges(seen) >= kTellingChanges;
  });
  ExpectFast(resumed, 12.0);
  if (const auto span = FirstNotMoving(resumed.samples, 1)) {
    ADD_FAILURE() << "not one frame forward a tick: " << Describe(*span)
                  << "; frames:" << Describe(resumed.samples);
  }
}

// Its stderr is judged: nothing of libwayland's there.
class WaylandDoubleClickTest : public WaylandPointerTest {
 protected:
  void Launch(SwaySession& fresh) override { fresh.Launch(); }
};

// At the starting pace the loop reads events only every quarter second; the presses' own times
// decide, so two presses 300 ms apart are still a double-click. The pointer rests on the sunken
// edge, where a move reaches no handler and so leaves the starting pace alone.
TEST_F(WaylandDoubleClickTest, ADoubleClickAtTheStartingPaceEndsTheViewerWithStatus0) {
  SwaySession& s = session();
  s.PointerTo(1, 1);
  const Watched slow = WatchForChanges(2);
  ASSERT_TRUE(slow.met) << Describe(slow.samples);
  EXPECT_LE(ChangeRate(slow.samples), kFastestStartingRate) << "the move set a pace";
  s.DoubleClick(std::chrono::milliseconds(300));
  const auto status = s.viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running after the double-click";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(s.viewer().Stderr(), "");
}

}  // namespace
}  // namespace orvinade::e2e
