#include "shell/sdl_video.hpp"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvinade {

bool IsHeadlessDriver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

bool DriverRequested(std::string_view requested, std::string_view driver) {
  return requested.size() == driver.size() &&
         SDL_strncasecmp(requested.data(), driver.data(), driver.size()) == 0;
}

void StartVideo() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("cannot start the video: ") + SDL_GetError());
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) {
    throw std::runtime_error(std::string("cannot start the video: ") + SDL_GetError());
  }
  // Without a display SDL quietly settles for its offscreen driver; the viewer would then run
  // for ever showing nothing, so only a driver someone asked for by name is accepted.
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (IsHeadlessDriver(driver) && (requested == nullptr || !DriverRequested(requested, driver))) {
    throw std::runtime_error(std::string("no display: cannot open a window without a display (SDL "
                                         "chose the ") +
                             driver + " driver)");
  }
}

bool VideoOnRealDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && !IsHeadlessDriver(driver);
}

}  // namespace orvinade
