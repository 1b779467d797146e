// The fatal error report: one line on stderr behind the program's name, then the end of the
// process with a failure status. It never returns.
#pragma once

#include <string>
#include <string_view>

namespace orvinade::desktop {

// The line written to stderr: "orvinade: " and `what` folded onto one line (CR and LF become
// spaces, any other control character is escaped as \xHH), with a newline.
std::string FatalLine(std::string_view what);

// Writes FatalLine(what) and ends the process with status 1 at once.
[[noreturn]] void ReportFatal(std::string_view what);

}  // namespace orvinade::desktop
