// The xkbcommon context both toolkits compile keymaps in, which reads no files and logs only into
// a line kept for the failure that needs it, and owners for xkbcommon's objects.
#pragma once

#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace orvinade::desktop {

// xkbcommon's objects, each let go of when its owner goes.
struct XkbUnref {
  void operator()(xkb_context* context) const;
  void operator()(xkb_keymap* keymap) const;
  void operator()(xkb_state* state) const;
};
using XkbContextPtr = std::unique_ptr<xkb_context, XkbUnref>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbUnref>;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbUnref>;

// A new context, or null when xkbcommon cannot make one.
XkbContextPtr NewXkbContext();

// The last message xkbcommon logged in any such context, without its newline; reading it forgets
// it. Empty when it logged nothing.
std::string TakeXkbLogLine();

}  // namespace orvinade::desktop
