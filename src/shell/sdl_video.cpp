#include "shell/sdl_video.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvinade {
namespace {

// While SDL probes its drivers, the libraries behind them may write lines of their own to stderr
// (libwayland does when there is no runtime directory). A failure is reported once, by the
// viewer, with SDL's reason, so their chatter is kept off the terminal for that moment.
class StderrMuted {
 public:
  StderrMuted() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
    if (sink >= 0) close(sink);
  }
  ~StderrMuted() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int saved_ = -1;
};

int InitVideoQuietly() {
  const StderrMuted muted;
  return SDL_Init(SDL_INIT_VIDEO);
}

}  // namespace

bool IsHeadlessDriver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

bool DriverRequested(std::string_view requested, std::string_view driver) {
  return requested.size() == driver.size() &&
         SDL_strncasecmp(requested.data(), driver.data(), driver.size()) == 0;
}

void StartVideo() {
  if (InitVideoQuietly() != 0) {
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
