// Leaves a new window's position to the window system. SDL marks every X11 window's position as
// chosen by the user, so a window manager would put it where SDL computed instead of where it
// places new windows itself. Owns only that hint; it must run before the window is first shown.
#pragma once

struct SDL_Window;

namespace orvinade {

void LeavePlacementToWindowSystem(SDL_Window* window);

}  // namespace orvinade
