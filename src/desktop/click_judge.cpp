#include "desktop/click_judge.hpp"

#include <cstdlib>

namespace orvinade::desktop {
namespace {

bool Near(const PressRecord& a, const PressRecord& b) {
  return std::abs(a.x - b.x) <= kDoubleClickDistance && std::abs(a.y - b.y) <= kDoubleClickDistance;
}

}  // namespace

bool ClickJudge::Press(const PressRecord& here, bool on_area, std::uint32_t double_click_ms) {
  if (!on_area) {
    // A press beside the area starts nothing, and ends the chance of a double-click.
    pressed_.reset();
    clicked_.reset();
    press_was_double_ = false;
    return false;
  }
  // Unsigned difference: the input's millisecond clock wraps.
  const bool double_click =
      clicked_ && here.time - clicked_->time <= double_click_ms && Near(here, *clicked_);
  pressed_ = here;
  press_was_double_ = double_click;
  if (double_click) clicked_.reset();
  return double_click;
}

bool ClickJudge::Release(bool on_area) {
  // A click is a press and its release both on the area: a release away from the window (the
  // pointer was grabbed) or after a press elsewhere is none, and neither is the release of the
  // press that made a double-click.
  const bool click = pressed_ && on_area && !press_was_double_;
  clicked_ = click ? pressed_ : std::nullopt;
  pressed_.reset();
  press_was_double_ = false;
  return click;
}

}  // namespace orvinade::desktop
