// Clicks and double-clicks judged from the left button's presses and releases: a click needs its
// press and release on the picture area, a double-click a press near the last click's in time and
// place.
#pragma once

#include <cstdint>
#include <optional>

namespace orvinade::desktop {

// How far, in pixels along either axis, a second press may land from the first.
inline constexpr int kDoubleClickDistance = 4;

struct PressRecord {
  std::uint32_t time = 0;  // the input's own clock in milliseconds, which may wrap
  int x = 0, y = 0;        // pixels
  bool operator==(const PressRecord&) const = default;
};

class ClickJudge {
 public:
  // A press of the left button; true when it makes a double-click. `on_area` tells whether it
  // lies on the picture area.
  bool Press(const PressRecord& here, bool on_area, std::uint32_t double_click_ms);
  // The release of the left button; true when it makes a click.
  bool Release(bool on_area);

 private:
  std::optional<PressRecord> pressed_;  // the press whose release is still to come
  std::optional<PressRecord> clicked_;  // the press whose release was the last click
  bool press_was_double_ = false;       // the pending press made a double-click
};

}  // namespace orvinade::desktop
