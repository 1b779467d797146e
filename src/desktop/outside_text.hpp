// Text from outside the program (a server's reason, an environment variable) made safe to print
// on a terminal: no byte of it can start an escape sequence or break the line.
#pragma once

#include <string>
#include <string_view>

namespace orvinade::desktop {

// `text` with every control character (C0, DEL and, in UTF-8, C1) and every byte that is not
// part of valid UTF-8 written as \xHH, so ESC becomes "\x1b" and BEL "\x07". Valid UTF-8 stays.
std::string EscapeControls(std::string_view text);

// EscapeControls(text) in double quotes, as the messages name a display or a host.
std::string Quoted(std::string_view text);

}  // namespace orvinade::desktop
