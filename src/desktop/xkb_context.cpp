/*
 * Makes xkbcommon contexts whose error messages go to one string shared by them all. NewXkbContext
 * installs the log function, a later message replaces an earlier one, and TakeXkbLogLine moves the
 * string out. The string has no lock, so logging and taking must not run on two threads at once.
 */
#include "desktop/xkb_context.hpp"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>

namespace orvinade::desktop {
namespace {

std::string& LoggedLine() {
  static std::string line;
  return line;
}

void KeepLogLine(xkb_context*, xkb_log_level, const char* format, va_list args) {
  // vsnprintf cuts a longer message to 511 characters and still ends it with a null.
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  // A message of nothing but spaces and newlines leaves the one before it in place.
  if (!line.empty()) LoggedLine() = line;
}

}  // namespace

XkbContextPtr NewXkbContext() {
  // No include paths and no names from the environment: nothing here is looked up on disk.
  XkbContextPtr context(xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (context) {
    xkb_context_set_log_fn(context.get(), KeepLogLine);
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_ERROR);
  }
  return context;
}

std::string TakeXkbLogLine() {
  std::string line;
  line.swap(LoggedLine());
  return line;
}

void XkbUnref::operator()(xkb_context* context) const {
  xkb_context_unref(context);
}
void XkbUnref::operator()(xkb_keymap* keymap) const {
  xkb_keymap_unref(keymap);
}
void XkbUnref::operator()(xkb_state* state) const {
  xkb_state_unref(state);
}

}  // namespace orvinade::desktop
