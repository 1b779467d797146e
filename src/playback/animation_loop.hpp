// The steps of the animation loop the window's activation runs forever: the loop start, each
// tick's frame, and the busy, counted pause with its one event pump.
#pragma once

#include "frames/frame_table.hpp"
#include "playback/pass_clock.hpp"
#include "playback/state_record.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {

// The count of every pause from the loop start until the first pointer move.
inline constexpr float kStartingPace = 1'000'000;

// Loop start: the model runs forward at the starting pace, whatever the loading pumps wrote to
// `n` and `k`. No other field is touched.
void StartLoop(StateRecord& state);

// The first half of a tick: the tick rules, then frames(l) shown. An `l` outside the table is
// refused by the lookup and escapes as std::out_of_range.
void ShowTickFrame(StateRecord& state, const FrameTable& frames, Toolkit& toolkit);

// The second half: one counted pass for each value 0, 1, … up to `k` (none for a negative `k`),
// then one event pump. `k` is passed by value: it is read once, before the count.
void Delay(float k, PassClock& pass_clock, Toolkit& toolkit);

}  // namespace orvinade
