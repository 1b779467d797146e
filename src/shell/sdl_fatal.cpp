/*
 * Writes the reason to stderr first, since the message box blocks until it is dismissed, then ends
 * the process without unwinding.
 */
#include "shell/sdl_fatal.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "shell/sdl_video.hpp"

namespace orvinade {
namespace {

// A report is one line however the reason was worded.
std::string OneLine(std::string_view what) {
  std::string line;
  for (const char c : what) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

}  // namespace

std::string FatalLine(std::string_view what) {
  return "orvinade: " + OneLine(what) + "\n";
}

void ReportFatal(std::string_view what, SDL_Window* window) {
  std::fflush(stdout);
  std::fputs(FatalLine(what).c_str(), stderr);
  std::fflush(stderr);
  if (VideoOnRealDisplay()) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Orvinade", OneLine(what).c_str(), window);
  }
  // _Exit runs no atexit handlers or static destructors and need not flush stdio, hence the
  // explicit flushes above.
  std::_Exit(1);
}

}  // namespace orvinade
