// The fatal error report of the Wayland toolkit: one line on stderr behind the program's name,
// then the end of the process with a failure status. It owns no window state and never returns.
#pragma once

#include <string>
#include <string_view>

namespace orvinade::wayland {

// "orvinade: " and `what` on one line, each control character written as an escape, and a newline.
std::string FatalLine(std::string_view what);

// Writes FatalLine(what) and ends the process with status 1 at once.
[[noreturn]] void ReportFatal(std::string_view what);

}  // namespace orvinade::wayland
