// Keyboards of two layouts taking turns under the running viewer on a headless sway: every tap
// makes the other keyboard the seat's and sends the viewer that keyboard's keymap, about fifty a
// second, far more than the starting pace's four pumps a second. The viewer keeps up: it stays
// connected and showing frames, and Esc afterwards ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "processor_wait.hpp"
#include "sway_session.hpp"

namespace orvinade::e2e {
namespace {

// Rounds of one tap on each keyboard, and the pause after each tap: about 47 keymaps a second.
constexpr int kRounds = 250;
constexpr int kPauseMs = 20;
constexpr int kKeyA = 30;  // types a letter in both layouts, which the viewer ignores
// How soon Esc must end the viewer once it was sent, besides the time the viewer and sway
// waited for a processor: a quarter-second tick, its pump and the quit, with room to spare.
constexpr double kEscTime = 1.0;

// The seconds the viewer and sway have waited for a processor, as last read while each was there.
class Starvation {
 public:
  Starvation(pid_t viewer, pid_t sway) : viewer_(viewer), sway_(sway) { Read(); }
  double Read() {
    if (const auto waited = ProcessorWait(viewer_)) viewer_wait_ = *waited;
    if (const auto waited = ProcessorWait(sway_)) sway_wait_ = *waited;
    return viewer_wait_ + sway_wait_;
  }

 private:
  pid_t viewer_, sway_;
  double viewer_wait_ = 0, sway_wait_ = 0;
};

struct StormCase {
  const char* name;
  bool jog;  // in jog mode the loop runs at its fastest
};

void PrintTo(const StormCase& c, std::ostream* out) {
  *out << c.name;
}

using WaylandKeymapStormTest = CompositorTestWithParam<SwaySession, StormCase>;

TEST_P(WaylandKeymapStormTest, TwoLayoutsTakingTurnsLeaveItConnectedAndEscQuick) {
  SwaySession& s = session();
  if (GetParam().jog) {
    s.PointerTo(256, 100);
    s.Click();
    s.PointerTo(256, 120);  // the first move in jog mode stops the model
    ASSERT_TRUE(s.SettledFrame(0.3).has_value()) << "jog mode did not stop the model";
  }

  ChildProcess storm({.argv = {ORVINADE_VIRTUAL_KEYBOARDS, std::to_string(kRounds),
                               std::to_string(kPauseMs), std::to_string(kKeyA), "us", "de"},
                      .env = s.ClientEnv(),
                      .capture_stderr = true});
  const auto stormed = storm.WaitFor(std::chrono::seconds(120));
  ASSERT_TRUE(stormed.has_value()) << "the keyboards did not finish";
  ASSERT_TRUE(stormed->exited && stormed->code == 0)
      << "the keyboards failed with " << stormed->Describe() << ": " << storm.Stderr();

  ASSERT_TRUE(s.viewer().Running()) << "ended during the storm: " << s.viewer().Stderr();
  if (GetParam().jog) {
    const std::optional<int> before = s.SettledFrame(0.3);
    ASSERT_TRUE(before.has_value());
    s.PointerTo(256, 150);
    const std::optional<int> after = s.SettledFrame(0.3);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(StepBetween(*before, *after), 1) << "a move down after the storm did not step";
  } else {
    const Watched going = s.WatchUntil(
        [](const std::vector<Sample>& samples) { return Changes(samples).size() >= 2; });
    EXPECT_TRUE(going.met) << "no frames after the storm: " << Describe(going.samples);
  }

  Starvation starvation(s.viewer().pid(), s.compositor().pid());
  s.Wtype({"-k", "Escape"});
  const double sent = s.Now();  // wtype returns once sway has the key
  const double starved_at_sent = starvation.Read();
  std::optional<ExitStatus> status;
  while (!status && s.Now() - sent < kPatience) {
    status = s.viewer().WaitFor(std::chrono::milliseconds(2));
    if (!status) starvation.Read();
  }
  const double ended = s.Now();
  const double held_up = starvation.Read() - starved_at_sent;
  ASSERT_TRUE(status.has_value()) << "Esc did not end it within " << kPatience << " s";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(s.viewer().Stderr(), "");
  RecordProperty("esc_seconds", std::to_string(ended - sent));
  RecordProperty("processor_wait_seconds", std::to_string(held_up));
  EXPECT_LE(ended - sent - held_up, kEscTime)
      << "Esc took " << ended - sent << " s, of which " << held_up
      << " s the viewer and sway waited for a processor";
}

const StormCase kStormCases[] = {{"StartingPace", false}, {"JogMode", true}};

INSTANTIATE_TEST_SUITE_P(Modes, WaylandKeymapStormTest, ::testing::ValuesIn(kStormCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
