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
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (!line.empty()) LoggedLine() = line;
}

}  // namespace

xkb_context* NewXkbContext() {
  // No include paths and no names from the environment: nothing here is looked up on disk.
  xkb_context* context = xkb_context_new(static_cast<xkb_context_flags>(
      XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (context != nullptr) {
    xkb_context_set_log_fn(context, KeepLogLine);
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_ERROR);
  }
  return context;
}

std::string TakeXkbLogLine() {
  std::string line;
  line.swap(LoggedLine());
  return line;
}

}  // namespace orvinade::desktop
