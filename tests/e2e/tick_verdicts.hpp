// What a run of samples proves about the frames the display server showed between them: each
// sample carries the count of frames the server had been asked to show so far, one a tick, so a
// change is judged against the ticks it took, never against how often the samples came. On X11
// the count is exact; on Wayland it is known within a few ticks. It reads samples and nothing
// else; it starts, watches and drives nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame_matcher.hpp"

namespace orvinade::e2e {

// The frame on screen at one moment, and how many frames the server had been asked to show by
// then: the viewer shows one each tick, so `shows` counts its ticks, whatever the samples in
// between missed. Times in seconds since the session began.
struct Sample {
  double t = 0.0;         // when the read was asked
  double answered = 0.0;  // when its pixels came back
  int frame = -1;         // -1: no frame
  double distance = 0.0;
  long shows = 0;
  // The frame on screen may be one of up to this many shows after the one `shows` counts; 0
  // where the count is exact.
  long shows_unsure = 0;
  bool gone = false;  // the window was gone or unmapped
  // How long the viewer and its X server had waited for a processor when the read was asked:
  // time in which the machine, not the viewer, held up the ticks.
  double starved = 0.0;
};

// What the server showed between two consecutive samples that each showed a frame: `ticks`
// frames, or up to `ticks_unsure` more, the last of them `to`. The ticks came after the earlier
// read was asked and before the later one was answered.
struct Span {
  double after = 0.0;
  double before = 0.0;
  int from = 0;
  int to = 0;
  long first = 0;  // the number of its first tick, as `shows` counts them
  long ticks = 0;
  long ticks_unsure = 0;
};

std::vector<Span> Spans(const std::vector<Sample>& samples);
// Whether the span's ticks, each a move of `per_tick` frames, can lead from its first frame to
// its last.
bool Moves(const Span& span, int per_tick);
// The first span that is not `per_tick` frames a tick; nullopt when every span is. Where the
// counts are unsure, the moves of consecutive spans that each fit just one count, added up, must
// also fit the ticks from the first of them to the last, so that a doubled step cannot hide in
// each span's slack; that longer span is returned when they do not.
std::optional<Span> FirstNotMoving(const std::vector<Sample>& samples, int per_tick);

// One change of the frame on screen between two consecutive samples.
struct Change {
  double t = 0.0;  // time of the first sample that showed the new frame
  int from = 0;
  int to = 0;
  int step = 0;  // the short way round, −11…12
};

std::vector<Change> Changes(const std::vector<Sample>& samples);
// The changes seen after time `t`.
std::vector<Change> ChangesAfter(const std::vector<Sample>& samples, double t);

// A span of at most this many ticks tells a standing model from a run of one or two frames a tick:
// such a run needs twelve ticks or more to come back to the frame it left.
inline constexpr long kLongestTellingSpan = kFrameCount / 2 - 1;

// Whether the last `steady` seconds of the samples show one frame, in spans too short to hide a
// run that came back to it.
bool Settled(const std::vector<Sample>& samples, double steady);

// Ticks per second from the first sample to the last. The count is the server's; the times allow
// for each read's own wait, so a late answer widens the bounds and never moves them past the
// truth, and the upper bound leaves out the time the viewer or its server waited for a
// processor, which can only have made the ticks later.
struct Pace {
  long ticks = 0;
  long ticks_unsure = 0;
  double at_least = 0.0;
  double at_most = 0.0;  // infinite over too short a time
};
Pace PaceOf(const std::vector<Sample>& samples);

// Samples on which no frame was recognised.
int Unrecognised(const std::vector<Sample>& samples);
// The runs of equal frames, "frame@time#shows", for failure messages.
std::string Describe(const std::vector<Sample>& samples);
std::string Describe(const Pace& pace);
std::string Describe(const Span& span);

// What a key does to the motion on screen, in frames per tick (0: standing).
struct Reaction {
  int before = 0;  // the motion the key meets
  int own = 0;     // the move of the tick that carries the key out
  int after = 0;   // the motion from then on
};

// The ticks the key may have acted on, numbered as `shows` counts them, that fit what the server
// showed, between `earliest` and `latest`. It needs exact counts.
std::vector<long> FittingTicks(const std::vector<Sample>& samples, long earliest, long latest,
                               const Reaction& reaction);

}  // namespace orvinade::e2e
