// The fatal error report: one line on stderr, a message box where someone can see it, then the
// end of the process. It owns nothing of the window and never returns.
#pragma once

#include <string>
#include <string_view>

struct SDL_Window;

namespace orvinade {

// The line written to stderr: "orvinade: " and `what` folded onto one line, with a newline.
std::string FatalLine(std::string_view what);

// Reports `what` and ends the process with status 1. The message box, parented to `window` when
// there is one, is shown only when video runs on a real display.
[[noreturn]] void ReportFatal(std::string_view what, SDL_Window* window);

}  // namespace orvinade
