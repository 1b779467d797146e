// What the viewer asked its Wayland compositor to show, read from libwayland's log of the
// viewer's requests (WAYLAND_DEBUG=client, on its stderr): every commit of the window's own
// surface that carries a newly attached buffer, at the time the viewer made it, and each key
// press the viewer read, in its place among them. It reads that text and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvinade::e2e {

struct Show {
  double t = 0.0;            // seconds since the session began, on the viewer's clock
  std::uint32_t buffer = 0;  // the wl_buffer's object id
};

class RequestLog {
 public:
  // `origin_us`: the log's clock at the session's time 0. libwayland stamps each line with
  // CLOCK_REALTIME in microseconds, kept to 32 bits, so times hold for 71 minutes from there.
  explicit RequestLog(std::uint32_t origin_us) : origin_us_(origin_us) {}

  // More of the log; a line not yet ended waits for the rest.
  void Add(std::string_view text);

  const std::vector<Show>& shows() const { return shows_; }
  // For each key press read, how many shows the viewer had asked for by then.
  const std::vector<std::size_t>& key_presses() const { return key_presses_; }
  // The time of the latest whole line; negative before any.
  double latest() const { return latest_; }
  // How many shows were logged before `t`.
  long ShownBefore(double t) const;

 private:
  void Line(std::string_view line);

  std::uint32_t origin_us_;
  std::string partial_;
  std::uint32_t surface_ = 0;   // the window's surface, once its role is asked for
  std::uint32_t attached_ = 0;  // the buffer attached since the last commit; 0: none
  std::vector<Show> shows_;
  std::vector<std::size_t> key_presses_;
  double latest_ = -1.0;
};

}  // namespace orvinade::e2e
