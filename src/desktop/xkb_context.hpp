// The xkbcommon context both toolkits compile their keymaps in: one that reads no files (the
// keymaps come whole from the server or the compositor) and writes nothing to stderr itself. What
// xkbcommon would have logged is kept, so that a failure can name it as its cause.
#pragma once

#include <string>

struct xkb_context;

namespace orvinade::desktop {

// A new context, or nullptr when xkbcommon cannot make one; the caller unrefs it.
xkb_context* NewXkbContext();

// The last message xkbcommon logged in any such context, without its newline; reading it forgets
// it. Empty when it logged nothing.
std::string TakeXkbLogLine();

}  // namespace orvinade::desktop
