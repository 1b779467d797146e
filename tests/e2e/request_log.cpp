// A line reads "[   1234567.890] ", then " -> " for a request, then interface@id.name(arguments);
// the stamp is microseconds, printed as milliseconds with three decimals.
#include "request_log.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace orvinade::e2e {
namespace {

// Reads the digits at the front and ignores what follows, so "12, 0, 0)" gives 12. Empty text, a
// leading blank or sign, and a value beyond 32 bits give nullopt.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The id after the first "interface@" in `text`.
std::optional<std::uint32_t> ObjectId(std::string_view text, std::string_view interface) {
  const std::string key = std::string(interface) + "@";
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return Number(text.substr(at + key.size()));
}

}  // namespace

// A chunk may end anywhere in a line: the tail waits in partial_ and is joined to the start of the
// next chunk, so Line sees whole lines only.
void RequestLog::Add(std::string_view text) {
  for (;;) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    if (partial_.empty()) {
      Line(text.substr(0, end));
    } else {
      partial_.append(text.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    text.remove_prefix(end + 1);
  }
  partial_.append(text);
}

long RequestLog::ShownBefore(double t) const {
  // The binary search needs shows_ in order of time, which holds while the log's stamps do not run
  // backwards. A show at exactly `t` is not counted.
  const auto end = std::partition_point(shows_.begin(), shows_.end(),
                                        [t](const Show& show) { return show.t < t; });
  return static_cast<long>(end - shows_.begin());
}

void RequestLog::Line(std::string_view line) {
  if (line.empty() || line.front() != '[') return;
  const std::size_t close = line.find("] ");
  const std::size_t point = line.find('.');
  if (close == std::string_view::npos || point == std::string_view::npos || point > close) return;
  std::string_view whole = line.substr(1, point - 1);
  // Number does not skip the stamp's padding. If there is nothing but blanks, min keeps the cut
  // within the text and Number then refuses the empty rest.
  whole.remove_prefix(std::min(whole.find_first_not_of(' '), whole.size()));
  const auto milliseconds = Number(whole);
  const auto micro = Number(line.substr(point + 1, close - point - 1));
  // The decimals count as microseconds only when there are exactly three: "1234567.890" becomes
  // 1234567890.
  if (!milliseconds || !micro || close - point - 1 != 3) return;
  // The stamp wraps as its 32 bits do; so does the difference.
  const std::uint32_t stamp = *milliseconds * 1000U + *micro;
  // With an origin of 4294967000 and a stamp of 1000, the unsigned difference is 1296, or 0.001296
  // s. A stamp from before the origin would come out near 4295 s instead of negative.
  const double t = static_cast<double>(stamp - origin_us_) * 1e-6;
  // Done before requests are told from events, so either kind moves the time up to which the log
  // is known.
  latest_ = std::max(latest_, t);

  std::string_view rest = line.substr(close + 2);
  constexpr std::string_view kRequest = " -> ";
  if (rest.substr(0, kRequest.size()) != kRequest) {
    // wl_keyboard.key(serial, time, key, state): a state of 1 is a press.
    if (rest.substr(0, 12) == "wl_keyboard@" && rest.find(".key(") != std::string_view::npos &&
        rest.substr(rest.size() - 4) == ", 1)") {
      // The count so far is also the index in shows_ of the first show after the press.
      key_presses_.push_back(shows_.size());
    }
    return;  // an event
  }
  rest.remove_prefix(kRequest.size());
  const std::size_t at = rest.find('@');
  const std::size_t dot = rest.find('.', at == std::string_view::npos ? 0 : at);
  const std::size_t open = rest.find('(');
  if (at == std::string_view::npos || dot == std::string_view::npos || open < dot) return;
  const std::string_view interface = rest.substr(0, at);
  const auto id = Number(rest.substr(at + 1, dot - at - 1));
  const std::string_view name = rest.substr(dot + 1, open - dot - 1);
  const std::string_view arguments = rest.substr(open + 1);
  if (!id) return;
  if (interface == "xdg_wm_base" && name == "get_xdg_surface") {
    if (const auto surface = ObjectId(arguments, "wl_surface")) surface_ = *surface;
    return;
  }
  // Until get_xdg_surface has named the window's surface, its attaches and commits are passed over
  // too.
  if (interface != "wl_surface" || surface_ == 0 || *id != surface_) return;
  if (name == "attach") {
    // A nil buffer has no id and gives 0, so the commit after it adds no show.
    attached_ = ObjectId(arguments, "wl_buffer").value_or(0);
  } else if (name == "commit") {
    if (attached_ != 0) shows_.push_back({t, attached_});
    // Without this, a later commit with no new attach would count the same buffer again.
    attached_ = 0;
  }
}

}  // namespace orvinade::e2e
