/*
 * Clears the two position flags in the window's size hints, reading them first so the other hints
 * are written back unchanged.
 */
#include "shell/sdl_placement.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace orvinade {

void LeavePlacementToWindowSystem(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL compares this version with its own, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied) != 0) {
    hints->flags &= ~(USPosition | PPosition);
    XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
  }
  XFree(hints);
}

}  // namespace orvinade
