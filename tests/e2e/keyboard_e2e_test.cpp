// The five command keys and the ignored ones, typed into the running viewer. Each script runs on a
// fresh viewer; each of its steps is judged on the frames seen on screen around the key and on the
// server's count of the ticks in between, so that a sample the watch missed cannot pass for a
// jump, nor a jump for a missed sample.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

struct KeyStep {
  std::string input;  // an xdotool keysym, or text when `typed`
  Reaction expect;
  bool typed = false;
};

struct KeyScript {
  const char* name;
  std::vector<KeyStep> steps;
};

void PrintTo(const KeyScript& c, std::ostream* out) {
  *out << c.name;
}

// The starting pace: a quarter second per tick.
constexpr double kSlowestRate = 2.5;
constexpr double kFastestRate = 6.0;
// Ticks of the motion a key meets that may still come after the key is out: the tick after a
// pump that ran just before the key arrived.
constexpr long kStaleTicks = 1;
// A reaction is judged on this many ticks after the latest tick the key may act on: a run over
// five frames, a standing model over five ticks.
constexpr long kJudgedTicks = 5;

// Where the key's own tick may be, by the server's count of ticks: after the last sample before
// the key was pressed, and at most `kStaleTicks` ticks after the first sample once it was sent.
struct KeyTicks {
  long earliest = 0;
  long latest = 0;
};

// The spans in which something was shown.
std::string Show(const std::vector<Span>& spans) {
  std::ostringstream out;
  out.precision(3);
  for (const Span& s : spans) {
    if (s.ticks == 0 && s.from == s.to) continue;
    out << ' ' << s.from << "->" << s.to << " in " << s.ticks << " ticks from #" << s.first << " ("
        << std::fixed << s.after << "-" << s.before << ")";
  }
  return out.str();
}

class KeyboardTest : public ViewerTestWithParam<KeyScript> {};

TEST_P(KeyboardTest, FramesFollowTheKeys) {
  const KeyScript& script = GetParam();
  // The initial run must be under way before the first key.
  const Watched start = session().WatchForChanges(1);
  ASSERT_TRUE(start.met) << "not running at start:" << Describe(start.samples);
  // The last sample before each key: a key can act before xdotool returns, so the watch that
  // begins afterwards may already show its move; only this sample shows where it came from.
  Sample last_seen = start.samples.back();

  for (std::size_t n = 0; n < script.steps.size(); ++n) {
    const KeyStep& step = script.steps[n];
    SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + step.input);
    if (step.typed) {
      session().Type(step.input);
    } else {
      session().Key(step.input);
    }
    KeyTicks key{last_seen.shows + 1, 0};
    const auto since_last_seen = [&last_seen](const std::vector<Sample>& seen) {
      std::vector<Sample> samples{last_seen};
      samples.insert(samples.end(), seen.begin(), seen.end());
      return samples;
    };
    // Until the ticks after the latest the key may act on are enough to judge, or until no tick
    // fits any more: more samples only add constraints.
    const Watched watched = session().WatchUntil([&](const std::vector<Sample>& seen) {
      key.latest = seen.front().shows + 1 + kStaleTicks;
      const std::vector<Sample> samples = since_last_seen(seen);
      return samples.back().shows >= key.latest + kJudgedTicks ||
             FittingTicks(samples, key.earliest, key.latest, step.expect).empty();
    });
    const std::vector<Sample> after = since_last_seen(watched.samples);
    last_seen = after.back();
    ASSERT_EQ(Unrecognised(after), 0) << Describe(after);
    ASSERT_TRUE(watched.met) << "the loop stopped ticking; frames:" << Describe(after);

    const std::vector<long> fitting = FittingTicks(after, key.earliest, key.latest, step.expect);
    ASSERT_FALSE(fitting.empty()) << "no tick from #" << key.earliest << " to #" << key.latest
                                  << " acting on the key fits what was shown:" << Show(Spans(after))
                                  << "; frames:" << Describe(after);
    const Pace pace = PaceOf(watched.samples);
    EXPECT_GE(pace.at_most, kSlowestRate) << Describe(pace) << "; frames:" << Describe(after);
    EXPECT_LE(pace.at_least, kFastestRate) << Describe(pace) << "; frames:" << Describe(after);
  }
}

const KeyScript kScripts[] = {
    {"SlashStopsTheInitialRunOneFrameBack", {{"slash", {1, -1, 0}}}},
    {"AsteriskStopsTheInitialRunOneFrameOn", {{"asterisk", {1, 1, 0}}}},
    {"SpaceStopsTheInitialRunOneFrameOn", {{"space", {1, 1, 0}}}},
    {"StopOrStepWhileStandingStepsOneFrame",
     {{"space", {1, 1, 0}},
      {"asterisk", {0, 1, 0}},
      {"asterisk", {0, 1, 0}},
      {"slash", {0, -1, 0}},
      {"space", {0, 1, 0}},
      {"slash", {0, -1, 0}},
      {"slash", {0, -1, 0}}}},
    {"PlusAndMinusStartRunsThatStopOrStepEnds",
     {{"space", {1, 1, 0}},
      {"minus", {0, -2, -1}},
      {"asterisk", {-1, 0, 0}},
      {"plus", {0, 2, 1}},
      {"plus", {1, 2, 1}},
      {"minus", {1, -2, -1}},
      {"minus", {-1, -2, -1}},
      {"plus", {-1, 2, 1}},
      {"slash", {1, 0, 0}},
      {"slash", {0, -1, 0}}}},
    {"OtherKeysAreIgnored",
     {{"q7x", {1, 1, 1}, true},
      {"Return", {1, 1, 1}},
      {"space", {1, 1, 0}},
      {"az09.,", {0, 0, 0}, true},
      {"Return", {0, 0, 0}},
      {"BackSpace", {0, 0, 0}},
      {"Up", {0, 0, 0}},
      {"F5", {0, 0, 0}},
      {"plus", {0, 2, 1}},
      {"m=k", {1, 1, 1}, true}}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, KeyboardTest, ::testing::ValuesIn(kScripts),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
