// A key's reaction is a sequence of per-tick moves with one unknown: the tick it acted on. Each
// candidate is tried against every span; the ticks between samples are the server's count, so a
// missed sample only widens a span and a jump within one tick stays a jump.
#include "tick_verdicts.hpp"

#include <algorithm>
#include <limits>
#include <sstream>

namespace orvinade::e2e {
namespace {

// Whether the spans fit the key acting on tick `own_tick`: each span's ticks, each moving as the
// reaction says, must lead from its first frame to its last.
bool Fits(const std::vector<Span>& spans, long own_tick, const Reaction& r) {
  for (const Span& span : spans) {
    const long end = span.first + span.ticks;
    const long before = std::clamp(own_tick, span.first, end) - span.first;
    const long own = own_tick >= span.first && own_tick < end ? 1 : 0;
    const long after = span.ticks - before - own;
    const long moved = before * r.before + own * r.own + after * r.after;
    if ((moved - (span.to - span.from)) % kFrameCount != 0) return false;
  }
  return true;
}

// The span from sample `a` to the later sample `b`.
Span Between(const Sample& a, const Sample& b) {
  const long least = std::max(0L, b.shows - (a.shows + a.shows_unsure));
  const long most = b.shows + b.shows_unsure - a.shows;
  return {a.t, b.answered, a.frame, b.frame, a.shows + 1, least, std::max(0L, most - least)};
}

// The tick counts of the span that `per_tick` frames a tick fits; only the first two are kept,
// which tells whether there is just one.
std::vector<long> FittingCounts(const Span& span, int per_tick) {
  std::vector<long> fitting;
  // Counts a whole turn apart move alike: two turns' worth tell a first fit and, where the span
  // is that unsure, a second.
  const long tried = std::min(span.ticks_unsure, 2L * kFrameCount - 1);
  for (long ticks = span.ticks; ticks <= span.ticks + tried && fitting.size() < 2; ++ticks) {
    if ((ticks * per_tick - (span.to - span.from)) % kFrameCount == 0) fitting.push_back(ticks);
  }
  return fitting;
}

}  // namespace

std::vector<Span> Spans(const std::vector<Sample>& samples) {
  std::vector<Span> out;
  const Sample* last = nullptr;
  for (const Sample& s : samples) {
    if (s.frame < 0) continue;
    if (last != nullptr) out.push_back(Between(*last, s));
    last = &s;
  }
  return out;
}

bool Moves(const Span& span, int per_tick) {
  return !FittingCounts(span, per_tick).empty();
}

std::optional<Span> FirstNotMoving(const std::vector<Sample>& samples, int per_tick) {
  // The spans since `from` each fit just one count of ticks, which add up to `moved`.
  const Sample* from = nullptr;
  long moved = 0;
  const auto whole_fits = [&](const Sample* to) -> std::optional<Span> {
    if (from == nullptr || to == nullptr || from == to) return std::nullopt;
    const Span whole = Between(*from, *to);
    if (moved < whole.ticks || moved > whole.ticks + whole.ticks_unsure) return whole;
    return std::nullopt;
  };
  const Sample* last = nullptr;
  for (const Sample& s : samples) {
    if (s.frame < 0) continue;
    if (last != nullptr) {
      const Span span = Between(*last, s);
      const std::vector<long> fitting = FittingCounts(span, per_tick);
      if (fitting.empty()) return span;
      if (fitting.size() == 1) {
        if (from == nullptr) from = last, moved = 0;
        moved += fitting.front();
      } else {
        if (const auto wrong = whole_fits(last)) return wrong;
        from = nullptr;
      }
    }
    last = &s;
  }
  return whole_fits(last);
}

std::vector<Change> Changes(const std::vector<Sample>& samples) {
  std::vector<Change> out;
  const Sample* last = nullptr;
  for (const Sample& s : samples) {
    if (s.frame < 0) continue;
    if (last != nullptr && s.frame != last->frame) {
      out.push_back({s.t, last->frame, s.frame, StepBetween(last->frame, s.frame)});
    }
    last = &s;
  }
  return out;
}

std::vector<Change> ChangesAfter(const std::vector<Sample>& samples, double t) {
  std::vector<Change> out;
  for (const Change& c : Changes(samples)) {
    if (c.t > t) out.push_back(c);
  }
  return out;
}

bool Settled(const std::vector<Sample>& samples, double steady) {
  if (samples.empty() || samples.back().frame < 0) return false;
  const Sample& last = samples.back();
  const Sample* later = &last;
  for (auto s = samples.rbegin(); s != samples.rend(); ++s) {
    if (s->frame != last.frame) return false;
    if (later->shows + later->shows_unsure - s->shows > kLongestTellingSpan) return false;
    later = &*s;
    if (last.t - s->t >= steady) return true;
  }
  return false;
}

Pace PaceOf(const std::vector<Sample>& samples) {
  Pace pace;
  if (samples.size() < 2) {
    pace.at_most = std::numeric_limits<double>::infinity();
    return pace;
  }
  const Sample& first = samples.front();
  const Sample& last = samples.back();
  const Span span = Between(first, last);
  pace.ticks = span.ticks;
  pace.ticks_unsure = span.ticks_unsure;
  // The ticks counted came while the server went from the first read to the last: within the
  // time from asking the first to the answer of the last, and over at least the time from the
  // answer of the first to asking the last. Of n evenly spaced ticks in such a time, n − 1 gaps
  // lie inside it and n + 1 gaps cover it.
  const double outer = last.answered - first.t;
  const double inner = last.t - first.answered - (last.starved - first.starved);
  const auto least = static_cast<double>(span.ticks);
  const auto most = static_cast<double>(span.ticks + span.ticks_unsure);
  pace.at_least = outer > 0 ? std::max(0.0, least - 1) / outer : 0.0;
  pace.at_most = inner > 0 ? (most + 1) / inner : std::numeric_limits<double>::infinity();
  return pace;
}

int Unrecognised(const std::vector<Sample>& samples) {
  int n = 0;
  for (const Sample& s : samples) n += s.frame < 0 ? 1 : 0;
  return n;
}

std::string Describe(const std::vector<Sample>& samples) {
  std::ostringstream out;
  out.precision(3);
  int shown = -2;
  int runs = 0;
  for (const Sample& s : samples) {
    if (s.frame == shown) continue;
    shown = s.frame;
    if (++runs > 120) {
      out << " …";
      break;
    }
    out << ' ' << (s.frame < 0 ? std::string("none") : std::to_string(s.frame)) << '@' << std::fixed
        << s.t << '#' << s.shows;
    if (s.shows_unsure > 0) out << '-' << s.shows + s.shows_unsure;
  }
  if (!samples.empty() && samples.back().starved - samples.front().starved >= 0.01) {
    out << " (the viewer and its server waited " << std::fixed
        << samples.back().starved - samples.front().starved << " s for a processor)";
  }
  return out.str();
}

std::string Describe(const Span& span) {
  std::ostringstream out;
  out.precision(3);
  out << "from " << span.from << " to " << span.to << " in " << span.ticks;
  if (span.ticks_unsure > 0) out << " to " << span.ticks + span.ticks_unsure;
  out << " ticks (#" << span.first << " on, " << std::fixed << span.after << " to " << span.before
      << " s)";
  return out.str();
}

std::string Describe(const Pace& pace) {
  std::ostringstream out;
  out.precision(2);
  out << std::fixed << pace.ticks;
  if (pace.ticks_unsure > 0) out << " to " << pace.ticks + pace.ticks_unsure;
  out << " ticks at " << pace.at_least << " to " << pace.at_most << " a second";
  return out.str();
}

std::vector<long> FittingTicks(const std::vector<Sample>& samples, long earliest, long latest,
                               const Reaction& reaction) {
  const std::vector<Span> spans = Spans(samples);
  std::vector<long> fitting;
  for (long tick = earliest; tick <= latest; ++tick) {
    if (Fits(spans, tick, reaction)) fitting.push_back(tick);
  }
  return fitting;
}

}  // namespace orvinade::e2e
