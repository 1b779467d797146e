// The quit action that Esc and the double-click share: one request to the window, then the end of
// the process.
#pragma once

#include "toolkit/toolkit.hpp"

namespace orvinade {

class QuitAction {
 public:
  explicit QuitAction(Toolkit& toolkit) : toolkit_(toolkit) {}

  // A failure of the window request escapes as an exception, before the end is asked for, so
  // that it reaches the fatal error report instead of a clean exit.
  [[noreturn]] void operator()() const;

 private:
  Toolkit& toolkit_;
};

}  // namespace orvinade
