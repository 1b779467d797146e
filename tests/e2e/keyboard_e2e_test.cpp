// The five command keys and the ignored ones, typed into the running viewer. Each script runs on a
// fresh viewer; each of its steps is judged on the frames seen on screen around the key.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// What a key does to the motion on screen, in frames per tick (0: standing).
struct Reaction {
  int before = 0;  // the motion the key meets
  int own = 0;     // the move of the tick that carries the key out
  int after = 0;   // the motion from then on
};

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
// A key acts on the tick after the pause it arrived in: within three ticks at the starting pace,
// allowing for a slow sampler.
constexpr double kLongestResponse = 0.75;
// A tick whose pump ran just before the key arrived shows the old motion this soon after it.
constexpr double kStaleTickWindow = 0.15;
// A standing model shows one frame for four ticks of the starting pace.
constexpr double kStandingTime = 1.0;
// A run is judged on this many of its frames.
constexpr std::size_t kRunChanges = 5;

std::string Steps(const std::vector<Change>& changes) {
  std::ostringstream out;
  for (const Change& c : changes) out << ' ' << (c.step > 0 ? "+" : "") << c.step << '@' << c.t;
  return out.str();
}

// Checks the changes after a key against its reaction, starting at change `first`; empty when
// they fit, else what went wrong.
std::string Mismatch(const std::vector<Change>& changes, std::size_t first, const Reaction& r,
                     double sent) {
  std::size_t i = first;
  if (r.own != 0) {
    if (i >= changes.size()) return "no move for the key";
    if (changes[i].step != r.own) return "the key's tick moved " + std::to_string(changes[i].step);
    if (changes[i].t > sent + kLongestResponse) return "the key acted late";
    ++i;
  }
  for (; i < changes.size(); ++i) {
    if (changes[i].step != r.after) {
      return "then moved " + std::to_string(changes[i].step) + " at " +
             std::to_string(changes[i].t);
    }
  }
  return {};
}

class KeyboardTest : public ViewerTestWithParam<KeyScript> {};

// Whether the samples since the key are enough to judge its reaction: a run over its first
// frames, a standing model once it has made its own move and settled, or either once it moved
// more than it may. A move that comes late is waited for, so that the failure says how late.
bool Judgeable(const std::vector<Sample>& samples, double pressed, const Reaction& r) {
  const std::size_t own = r.own != 0 ? 1 : 0;
  const std::size_t stale = r.before != 0 ? 1 : 0;
  const std::size_t seen = ChangesAfter(samples, pressed).size();
  if (r.after != 0) return seen >= own + stale + kRunChanges;
  return seen > own + stale || (seen >= own && Settled(samples, kStandingTime));
}

TEST_P(KeyboardTest, FramesFollowTheKeys) {
  const KeyScript& script = GetParam();
  // The initial run must be under way before the first key.
  const Watched start = session().WatchForChanges(1);
  ASSERT_TRUE(start.met) << "not running at start:" << Describe(start.samples);
  // The frame last seen before each key: a key can act before xdotool returns, so the watch that
  // begins afterwards may already show its move; only this sample shows where it came from.
  Sample last_seen = start.samples.back();

  for (std::size_t n = 0; n < script.steps.size(); ++n) {
    const KeyStep& step = script.steps[n];
    SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + step.input);
    const double pressed = session().Now();
    if (step.typed) {
      session().Type(step.input);
    } else {
      session().Key(step.input);
    }
    const double sent = session().Now();
    const auto since_last_seen = [&last_seen](const std::vector<Sample>& seen) {
      std::vector<Sample> samples{last_seen};
      samples.insert(samples.end(), seen.begin(), seen.end());
      return samples;
    };
    const Watched watched = session().WatchUntil([&](const std::vector<Sample>& seen) {
      return Judgeable(since_last_seen(seen), pressed, step.expect);
    });
    const std::vector<Sample> after = since_last_seen(watched.samples);
    last_seen = after.back();
    ASSERT_EQ(Unrecognised(after), 0) << Describe(after);

    const std::vector<Change> changes = ChangesAfter(after, pressed);
    std::string why = Mismatch(changes, 0, step.expect, sent);
    // A pause that ended just as the key went out still shows the old motion, once.
    if (!why.empty() && step.expect.before != 0 && !changes.empty() &&
        changes[0].step == step.expect.before && changes[0].t <= sent + kStaleTickWindow) {
      why = Mismatch(changes, 1, step.expect, sent);
    }
    ASSERT_TRUE(why.empty()) << why << "; key sent " << pressed << "-" << sent
                             << "; changes after the key:" << Steps(changes)
                             << "; frames:" << Describe(after);
    ASSERT_TRUE(watched.met) << (step.expect.after == 0 ? "did not stand still"
                                                        : "the run did not go on")
                             << "; frames:" << Describe(after);

    if (step.expect.after != 0) {
      const double from = changes.empty() ? sent : changes.front().t;
      std::vector<Sample> run;
      for (const Sample& s : after) {
        if (s.t >= from) run.push_back(s);
      }
      const double rate = ChangeRate(run);
      EXPECT_GE(rate, kSlowestRate) << Describe(after);
      EXPECT_LE(rate, kFastestRate) << Describe(after);
    }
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
