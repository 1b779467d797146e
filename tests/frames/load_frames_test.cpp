// LoadFrames on the fake toolkit: which holders it takes, in what order, and where it pumps.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/counting_pass_clock.hpp"
#include "support/fake_toolkit.hpp"
#include "window/viewer_window.hpp"

namespace orvinade::testing {
namespace {

using Kind = FakeToolkit::CallKind;

// The whole call log is compared, so an additional or misplaced call fails too. Frame 0 is fetched
// and shown without a pump; the other 23 frames add a fetch and a pump each, 48 calls in all.
// Frame i comes from the holder numbered i + 1, and pump i follows it.
TEST(LoadFrames, ShowsFrameZeroFirstThenPumpsOnceAfterEachFurtherFrame) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  form.LoadFrames();

  std::vector<FakeToolkit::Call> expected = {{Kind::kHolderPicture, "Image1"},
                                             {Kind::kShowPicture, "Image1"}};
  for (int i = 1; i < 24; ++i) {
    expected.push_back({Kind::kHolderPicture, "Image" + std::to_string(i + 1)});
    expected.push_back({Kind::kPumpEvents, std::to_string(i)});
  }
  // Stops the test on a length mismatch, since the loop below indexes both lists by the same
  // counter.
  ASSERT_EQ(toolkit.calls().size(), expected.size());
  for (std::size_t c = 0; c < expected.size(); ++c) {
    EXPECT_EQ(toolkit.calls()[c].kind, expected[c].kind) << "call " << c;
    EXPECT_EQ(toolkit.calls()[c].detail, expected[c].detail) << "call " << c;
  }
  EXPECT_EQ(toolkit.pumps(), 23);
}

// Pointers are compared, not picture contents, so an equal copy of a holder's picture would fail.
TEST(LoadFrames, EachEntryIsTheHoldersOwnPictureFoundByName) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  form.LoadFrames();
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(form.frames(i).get(), toolkit.Holder("Image" + std::to_string(i + 1)).get())
        << "frame " << i;
  }
  // The holders stand as Image12, Image11, Image13 in the window description.
  EXPECT_EQ(form.frames(10).get(), toolkit.Holder("Image11").get());
  EXPECT_EQ(form.frames(11).get(), toolkit.Holder("Image12").get());
  EXPECT_EQ(form.frames(12).get(), toolkit.Holder("Image13").get());
  // The table holds a share of its own beside the holder's.
  EXPECT_GE(toolkit.Holder("Image5").use_count(), 2);
}

// Valid indices run from 0 to 23. The list covers the first value beyond each end as well as both
// extremes of the 32-bit type.
TEST(FrameTable, RefusesIndicesOutsideTheTurn) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  form.LoadFrames();
  for (std::int32_t bad : {24, -1, 25, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_THROW(form.frames(bad), std::out_of_range) << bad;
  }
  EXPECT_NO_THROW(form.frames(0));
  EXPECT_NO_THROW(form.frames(23));
}

// Pump 5 follows the fetch of frame 5, which is Image6, so six holders have been read when code 27
// arrives.
TEST(LoadFrames, EscDuringLoadingEndsBeforeTheRemainingFramesAreTaken) {
  FakeToolkit toolkit;
  CountingPassClock clock;
  Form1 form(toolkit, clock);
  toolkit.AtPump(5, {KeyEvent{27}});
  const RunOutcome outcome = RunOnFake(toolkit, form);
  EXPECT_EQ(outcome.exit_status, 0);
  int taken = 0;
  for (const auto& call : toolkit.calls()) taken += call.kind == Kind::kHolderPicture;
  EXPECT_EQ(taken, 6);  // Image1…Image6: the pump after Image6 delivered the Esc
  // Guards the subtraction below, which would wrap around on a shorter log.
  ASSERT_GE(toolkit.calls().size(), 2u);
  EXPECT_EQ(toolkit.calls()[toolkit.calls().size() - 2].kind, Kind::kWindowRequest);
  EXPECT_EQ(toolkit.calls().back().kind, Kind::kEndProcess);
  // No pause was requested, so the run ended before its first timed pass.
  EXPECT_TRUE(clock.pauses().empty());
}

}  // namespace
}  // namespace orvinade::testing
