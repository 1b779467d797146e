// Picture1 as drawn on the window's framebuffer: its sunken edge, its own colour and the picture
// it currently shows, drawn unscaled and clipped to its inner surface. It owns the reference to
// the shown picture and the drawing; it creates no window and handles no events.
#pragma once

#include <SDL.h>

#include <memory>

#include "shell/sdl_picture.hpp"

namespace orvinade {

class SdlPictureArea {
 public:
  // Fetches the window's surface (throws std::runtime_error with SDL's reason when there is
  // none) and draws the area once, without presenting it.
  explicit SdlPictureArea(SDL_Window* window);

  // Draws everything again and presents the whole window, on the surface SDL has now: it makes
  // a new one whenever the window changed size.
  void Repaint();

  // Replaces the picture, draws it and presents the rectangle it covers. Nothing is converted
  // or copied into new storage: one blit of the picture's own surface.
  void Show(std::shared_ptr<const SdlPicture> picture);

  // Covers the client area with the area's own colour without presenting it.
  void Clear();

  const SDL_Surface* Surface() const { return surface_; }

 private:
  void FetchSurface();
  void DrawAll();
  void DrawBorder();
  SDL_Rect DrawInner();
  void Present(const SDL_Rect* rect);

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // owned by SDL, valid until the window changes size
  std::shared_ptr<const SdlPicture> picture_;
};

}  // namespace orvinade
