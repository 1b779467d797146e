#include "shell/desktop_input/click_judge.hpp"

#include <cstdlib>

namespace orvinade::desktop {
namespace {

bool Near(const PressRecord& a, const PressRecord& b) {
  return std::abs(a.x - b.x) <= kDoubleClickDistance && std::abs(a.y - b.y) <= kDoubleClickDistance;
}

}  // namespace

bool ClickJudge::Press(const PressRecord& here, bool on_area, std::uint32_t double_click_ms) {
  // Unsigned difference: the input's millisecond clock wraps.
  const bool double_click =
      clicked_ && on_area && here.time - clicked_->time <= double_click_ms && Near(here, *clicked_);
  pressed_ = here;
  press_was_double_ = double_click;
  if (double_click) clicked_.reset();
  return double_click;
}

bool ClickJudge::Release(bool on_area) {
  // A release away from the window is no click, and the press that made a double-click gives
  // none either.
  const bool click = on_area && !press_was_double_;
  clicked_ = click ? pressed_ : std::nullopt;
  pressed_.reset();
  press_was_double_ = false;
  return click;
}

}  // namespace orvinade::desktop
