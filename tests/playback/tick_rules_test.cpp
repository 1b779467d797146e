// The tick rules against the effect table, the wrap-around cases and the invariants.
#include "playback/tick_rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace orvinade {
namespace {

// These tests apply ApplyTickRules to hand-built state records, one tick at a time, without a
// window or clock. The first checks each command in each motion state by frames moved and by the
// motion state left behind. The second checks exact positions at both ends of the 24 frames. The
// third goes through the valid combinations of position, flags, command and mode, and requires a
// valid state afterwards with the other fields unchanged.
struct Motion {
  const char* name;
  std::int16_t n, m, mm;
};
constexpr Motion kInitialRun{"initial run", 1, 0, 0};
constexpr Motion kForward{"running forward", 1, 0, 1};
constexpr Motion kBackward{"running backward", 1, 1, 0};
constexpr Motion kStopped{"stopped", 0, 0, 0};

// Frames moved by one tick, as -12…11.
int Moved(int before, int after) {
  // Adding 36, which is 24 + 12, keeps the left operand of % positive for positions within 0 to 23
  // and centres the result on zero. From 23 to 0: -23 + 36 = 13, minus 12 is +1. From 0 to 22: 58
  // % 24 = 10, minus 12 is -2. A missing wrap stays hidden here, since 23 to 24 also gives +1; the
  // tests further down compare the position itself.
  return (after - before + 36) % 24 - 12;
}

struct EffectRow {
  const char* command;
  bool pending;  // false: no command, n keeps the motion state's own value
  std::int16_t code;
  std::array<int, 4> moved;  // initial run, forward, backward, stopped
  Motion after;              // the motion state afterwards; `n` of "unchanged" rows is the state's
};

TEST(TickRules, EveryCommandInEveryMotionStateMovesAsTheEffectTableSays) {
  // The order must match the columns of EffectRow::moved, as one index s reads both.
  const std::array<Motion, 4> states = {kInitialRun, kForward, kBackward, kStopped};
  // The stop-or-step rows differ by column: with a direction flag set the command only stops, with
  // both flags 0 it moves one frame. The initial run has both flags 0, so it steps like the
  // stopped state although n is 1.
  const std::array<EffectRow, 5> table = {{
      {"no command", false, 0, {+1, +1, -1, 0}, {}},
      {"StartForward", true, StartForward, {+2, +2, +2, +2}, kForward},
      {"StartBackward", true, StartBackward, {-2, -2, -2, -2}, kBackward},
      {"StopOrStepForward", true, StopOrStepForward, {+1, 0, 0, +1}, kStopped},
      {"StopOrStepBackward", true, StopOrStepBackward, {-1, 0, 0, -1}, kStopped},
  }};
  for (const EffectRow& row : table) {
    for (std::size_t s = 0; s < states.size(); ++s) {
      for (std::int16_t start = 0; start < 24; ++start) {
        SCOPED_TRACE(std::string(row.command) + " in " + states[s].name + " at frame " +
                     std::to_string(start));
        StateRecord state;
        state.l = start;
        state.m = states[s].m;
        state.mm = states[s].mm;
        state.n = row.pending ? row.code : states[s].n;
        ApplyTickRules(state);
        EXPECT_EQ(Moved(start, state.l), row.moved[s]);
        // A tick without a command must leave the motion state as it was, so the empty `after` of
        // that row is never compared. A command is used up by its tick: n ends as 1 after a start
        // and 0 after a stop.
        const Motion expected = row.pending ? row.after : states[s];
        EXPECT_EQ(state.n, expected.n);
        EXPECT_EQ(state.m, expected.m);
        EXPECT_EQ(state.mm, expected.mm);
      }
    }
  }
}

struct WrapCase {
  const char* name;
  std::int16_t l, m, mm, n;
  std::int16_t expected_l;
};

TEST(TickRules, PositionsWrapAroundTheTurn) {
  // Both ends are crossed by one and by two frames: StartForward at 23 lands on 1, and
  // StartBackward at 0 on 22. In the last row m is 1, so the command stops the run and the
  // position stays at 0 instead of stepping to 1.
  const WrapCase cases[] = {
      {"first tick after the loop start", 0, 0, 0, Running, 1},
      {"running forward from 23", 23, 0, 1, Running, 0},
      {"initial run from 23", 23, 0, 0, Running, 0},
      {"running backward from 0", 0, 1, 0, Running, 23},
      {"StartForward at 22", 22, 0, 0, StartForward, 0},
      {"StartForward at 23", 23, 1, 0, StartForward, 1},
      {"StartBackward at 1", 1, 0, 1, StartBackward, 23},
      {"StartBackward at 0", 0, 0, 0, StartBackward, 22},
      {"StopOrStepForward at 23, stopped", 23, 0, 0, StopOrStepForward, 0},
      {"StopOrStepBackward at 0, stopped", 0, 0, 0, StopOrStepBackward, 23},
      {"StopOrStepForward at 0, running backward", 0, 1, 0, StopOrStepForward, 0},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    StateRecord state;
    state.l = c.l;
    state.m = c.m;
    state.mm = c.mm;
    state.n = c.n;
    ApplyTickRules(state);
    EXPECT_EQ(state.l, c.expected_l);
  }
}

bool SatisfiesInvariants(const StateRecord& s, bool after_tick) {
  // Both flags may be 0, as in the initial run and when stopped, but forward and backward must not
  // be set together.
  const bool flags = (s.m == 0 || s.m == 1) && (s.mm == 0 || s.mm == 1) && !(s.m == 1 && s.mm == 1);
  const bool position = s.l >= 0 && s.l <= 23;
  bool command = false;
  for (std::int16_t code :
       {Idle, Running, StartForward, StartBackward, StopOrStepForward, StopOrStepBackward}) {
    if (s.n == code) command = true;
  }
  // Replaces the wider check above: a start or step code still in n after a tick would be carried
  // out again on the next one.
  if (after_tick) command = s.n == Idle || s.n == Running;
  return flags && position && command && (s.nm == 0 || s.nm == 1);
}

TEST(TickRules, FromEveryValidStateEveryCodeLeadsToAValidState) {
  // The pair {1, 1} is left out because it breaks the invariants before the tick. Every other pair
  // meets all six codes, including Idle with a direction flag set, which the effect table has no
  // column for.
  const std::array<std::array<std::int16_t, 2>, 3> flag_pairs = {{{0, 0}, {1, 0}, {0, 1}}};
  const std::array<std::int16_t, 6> codes = {Idle,    StartForward,      StartBackward,
                                             Running, StopOrStepForward, StopOrStepBackward};
  for (std::int16_t l = 0; l < 24; ++l) {
    for (const auto& [m, mm] : flag_pairs) {
      for (std::int16_t n : codes) {
        for (std::int16_t nm : {SpeedMode, JogMode}) {
          StateRecord before;
          before.l = l;
          before.m = m;
          before.mm = mm;
          before.n = n;
          before.nm = nm;
          // Values a reset to zero would change, so the comparisons after the tick notice a rule
          // that clears the pace or the last jog height.
          before.k = 12.5f;
          before.yyy = 3.25f;
          before.n1 = 3;
          before.m1 = 1;
          before.mm1 = 0;
          // Checks the test's own input, so that a failure after the tick points to the rules and
          // not to a bad starting state.
          ASSERT_TRUE(SatisfiesInvariants(before, false));
          StateRecord after = before;
          ApplyTickRules(after);
          SCOPED_TRACE("l=" + std::to_string(l) + " m=" + std::to_string(m) +
                       " mm=" + std::to_string(mm) + " n=" + std::to_string(n));
          EXPECT_TRUE(SatisfiesInvariants(after, true));
          // The rules touch nothing but l, m, mm and n.
          EXPECT_EQ(after.k, before.k);
          EXPECT_EQ(after.yyy, before.yyy);
          EXPECT_EQ(after.nm, before.nm);
          EXPECT_EQ(after.n1, before.n1);
          EXPECT_EQ(after.m1, before.m1);
          EXPECT_EQ(after.mm1, before.mm1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvinade
