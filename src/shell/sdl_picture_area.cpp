#include "shell/sdl_picture_area.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shell/toolkit/window_layout.hpp"

namespace orvinade {
namespace {

struct Colour {
  Uint8 r, g, b;
};

// The classic sunken edge: dark outside and darker inside at the top and left, light at the
// bottom and right; the inner surface and the inner lower ring share the button face colour.
constexpr Colour kShadow{128, 128, 128};
constexpr Colour kDarkShadow{64, 64, 64};
constexpr Colour kHighlight{255, 255, 255};
constexpr Colour kFace{212, 208, 200};

// A rectangle given in Picture1's own coordinates, placed in the client area.
SDL_Rect InPicture(int x, int y, int w, int h) {
  return {layout::kPictureLeft + x, layout::kPictureTop + y, w, h};
}

std::runtime_error DrawFailure(const char* what) {
  return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// Whether a picture drawn at the inner top-left pixel hides all of the inner surface that lies
// inside the client area (inner rows 0 to 381; the rest is below the window).
bool CoversVisibleInner(const SDL_Surface& picture) {
  constexpr int visible_height =
      std::min(layout::kInnerHeight, layout::kClientHeight - layout::kInnerTop);
  constexpr int visible_width =
      std::min(layout::kInnerWidth, layout::kClientWidth - layout::kInnerLeft);
  return picture.w >= visible_width && picture.h >= visible_height;
}

void Fill(SDL_Surface* surface, SDL_Rect rect, Colour colour) {
  if (SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b)) !=
      0) {
    throw DrawFailure("cannot draw the picture area");
  }
}

}  // namespace

SdlPictureArea::SdlPictureArea(SDL_Window* window) : window_(window) {
  FetchSurface();
  DrawAll();
}

void SdlPictureArea::Repaint() {
  FetchSurface();
  DrawAll();
  Present(nullptr);
}

void SdlPictureArea::Show(std::shared_ptr<const SdlPicture> picture) {
  picture_ = std::move(picture);
  // A new window surface has lost the edge, and a picture smaller than the visible inner surface
  // leaves some of it to the area's own colour: both need the whole area drawn.
  if (SDL_GetWindowSurface(window_) != surface_ || !CoversVisibleInner(*picture_->Surface())) {
    Repaint();
    return;
  }
  SDL_Rect drawn = DrawInner();
  Present(&drawn);
}

void SdlPictureArea::Clear() {
  SDL_Rect client{0, 0, layout::kClientWidth, layout::kClientHeight};
  Fill(surface_, client, kFace);
}

void SdlPictureArea::FetchSurface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) throw DrawFailure("cannot get the window surface");
  // Whatever the window system made of the window, nothing is drawn beyond the client area.
  SDL_Rect client{0, 0, layout::kClientWidth, layout::kClientHeight};
  SDL_SetClipRect(surface_, &client);
}

void SdlPictureArea::DrawAll() {
  DrawInner();
  DrawBorder();
}

void SdlPictureArea::DrawBorder() {
  constexpr int w = layout::kPictureWidth;
  constexpr int h = layout::kPictureHeight;
  static_assert(layout::kBorder == 2, "the edge is drawn as two rings");
  Fill(surface_, InPicture(0, 0, w - 1, 1), kShadow);
  Fill(surface_, InPicture(0, 0, 1, h - 1), kShadow);
  Fill(surface_, InPicture(1, 1, w - 3, 1), kDarkShadow);
  Fill(surface_, InPicture(1, 1, 1, h - 3), kDarkShadow);
  Fill(surface_, InPicture(0, h - 1, w, 1), kHighlight);
  Fill(surface_, InPicture(w - 1, 0, 1, h), kHighlight);
  Fill(surface_, InPicture(1, h - 2, w - 2, 1), kFace);
  Fill(surface_, InPicture(w - 2, 1, 1, h - 2), kFace);
}

SDL_Rect SdlPictureArea::DrawInner() {
  SDL_Rect inner{layout::kInnerLeft, layout::kInnerTop, layout::kInnerWidth, layout::kInnerHeight};
  if (!picture_) {
    Fill(surface_, inner, kFace);
    SDL_Rect visible;
    SDL_IntersectRect(&inner, &surface_->clip_rect, &visible);
    return visible;
  }
  SDL_Surface* source = picture_->Surface();
  if (!CoversVisibleInner(*source)) Fill(surface_, inner, kFace);
  // Unscaled from the inner top-left pixel, cut at the inner surface; SDL cuts it further at
  // the clip rectangle and leaves the rectangle it drew in `inner`.
  SDL_Rect part{0, 0, std::min(source->w, layout::kInnerWidth),
                std::min(source->h, layout::kInnerHeight)};
  if (SDL_BlitSurface(source, &part, surface_, &inner) != 0) {
    throw DrawFailure("cannot draw the picture");
  }
  return inner;
}

void SdlPictureArea::Present(const SDL_Rect* rect) {
  const int result =
      rect ? SDL_UpdateWindowSurfaceRects(window_, rect, 1) : SDL_UpdateWindowSurface(window_);
  if (result != 0) throw DrawFailure("cannot show the window");
}

}  // namespace orvinade
