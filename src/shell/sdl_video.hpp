// Starting SDL's video and telling a real display from SDL's headless drivers. It owns the
// decision that a window nobody can see is a failure; it creates no window and draws nothing.
#pragma once

#include <string_view>

namespace orvinade {

// True for the drivers that show nothing on any screen ("offscreen", "dummy").
bool IsHeadlessDriver(std::string_view driver);

// True when the SDL_VIDEODRIVER value `requested` names `driver` (case aside, as SDL reads it).
bool DriverRequested(std::string_view requested, std::string_view driver);

// Starts the video subsystem. Throws std::runtime_error with SDL's reason when it cannot, and
// with "no display: ..." when SDL fell back to a headless driver nobody asked for.
void StartVideo();

// True once video runs on a driver that shows windows on a screen someone can look at.
bool VideoOnRealDisplay();

}  // namespace orvinade
