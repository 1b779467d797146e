#include "shell/sdl_toolkit.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "frames/frame_holders.hpp"
#include "shell/sdl_fatal.hpp"
#include "shell/sdl_input.hpp"
#include "shell/sdl_picture.hpp"
#include "shell/sdl_picture_area.hpp"
#include "shell/sdl_placement.hpp"
#include "shell/sdl_video.hpp"
#include "shell/toolkit/window_layout.hpp"

namespace orvinade {
namespace {

constexpr int kIconSize = 64;

std::runtime_error SdlFailure(const char* what) {
  return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// Runs `step`; whatever escapes it goes to the fatal error report.
template <typename Step>
void Guarded(SdlToolkit& toolkit, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    toolkit.FatalError(e.what());
  } catch (...) {
    toolkit.FatalError("unknown failure");
  }
}

}  // namespace

SdlToolkit::SdlToolkit() = default;

SdlToolkit::~SdlToolkit() {
  area_.reset();
  holders_.clear();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlToolkit::Run(FormEvents& events) {
  Guarded(*this, [&] {
    Build(events);
    events.Form_Activate();
  });
  // The activation handler runs for the rest of the process; should it ever return, the window
  // goes on answering until it is closed.
  for (;;) {
    Guarded(*this, [&] {
      SDL_WaitEventTimeout(nullptr, 100);
      PumpEvents();
    });
  }
}

void SdlToolkit::Build(FormEvents& events) {
  if (events_ != nullptr) throw std::logic_error("the window is already built");
  StartVideo();
  // These drivers have a framebuffer of their own, which SDL would otherwise route through a
  // renderer (OpenGL where it can); elsewhere the renderer may be the only way to the screen.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "x11" || driver == "dummy" || driver == "offscreen") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  // Hidden until the icon and the first drawing are in place.
  window_ = SDL_CreateWindow(std::string(layout::kCaption).c_str(), SDL_WINDOWPOS_UNDEFINED,
                             SDL_WINDOWPOS_UNDEFINED, layout::kClientWidth, layout::kClientHeight,
                             SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) throw SdlFailure("cannot create the window");
  LeavePlacementToWindowSystem(window_);
  area_ = std::make_unique<SdlPictureArea>(window_);

  // Every frame decoded once, straight into the format the window's framebuffer uses.
  const Uint32 format = area_->Surface()->format->format;
  for (const FrameHolder& holder : FrameHolders()) {
    holders_.emplace_back(std::string(holder.name),
                          DecodeHolderPicture(holder.name, holder.stream, format));
  }
  if (const auto* first = FindHolder(HolderNameOfFrame(0))) {
    const UniqueSurface icon = IconFromFrame(**first, kIconSize);
    SDL_SetWindowIcon(window_, icon.get());
  }

  // Key characters arrive as text events, composed by the window system's input method.
  SDL_StartTextInput();
  SDL_ShowWindow(window_);
  area_->Repaint();
  events_ = &events;
}

PictureRef SdlToolkit::HolderPicture(std::string_view holder_name) {
  if (const auto* picture = FindHolder(holder_name)) return *picture;
  throw std::invalid_argument("there is no frame holder named \"" + std::string(holder_name) +
                              "\"");
}

void SdlToolkit::ShowPicture(const PictureRef& picture) {
  if (!area_) throw std::logic_error("the window is not built");
  // Only the holders' own pictures are in the window's format; anything else would need a
  // conversion on every tick.
  for (const auto& [name, held] : holders_) {
    if (held == picture) {
      area_->Show(held);
      return;
    }
  }
  throw std::invalid_argument("cannot show a picture that no frame holder carries");
}

void SdlToolkit::PumpEvents() {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) Dispatch(event);
}

void SdlToolkit::WindowRequest() {
  if (!area_) return;
  try {
    area_->Clear();
  } catch (const std::exception&) {
    // The process ends right after this request; the quit action only needs it to return.
  }
}

void SdlToolkit::EndProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

void SdlToolkit::FatalError(std::string_view what) {
  ReportFatal(what, window_);
}

const SDL_Surface* SdlToolkit::WindowSurface() const {
  return area_ ? area_->Surface() : nullptr;
}

Rgb SdlToolkit::ReadPixel(int x, int y) const {
  const SDL_Surface* surface = WindowSurface();
  if (surface == nullptr) throw std::logic_error("the window is not built");
  if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
    throw std::out_of_range("no window pixel at (" + std::to_string(x) + ", " + std::to_string(y) +
                            ")");
  }
  const int bytes = surface->format->BytesPerPixel;
  const auto* at = static_cast<const Uint8*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(x) * bytes;
  Uint32 value = 0;
  switch (bytes) {
    case 1:
      value = *at;
      break;
    case 2: {
      Uint16 half = 0;
      std::memcpy(&half, at, sizeof half);
      value = half;
      break;
    }
    case 3:
      value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? at[0] | at[1] << 8 | at[2] << 16
                                              : at[2] | at[1] << 8 | at[0] << 16;
      break;
    default:
      std::memcpy(&value, at, sizeof value);
      break;
  }
  Rgb rgb;
  SDL_GetRGB(value, surface->format, &rgb.r, &rgb.g, &rgb.b);
  return rgb;
}

const std::shared_ptr<const SdlPicture>* SdlToolkit::FindHolder(
    std::string_view holder_name) const {
  for (const auto& [name, picture] : holders_) {
    if (name == holder_name) return &picture;
  }
  return nullptr;
}

void SdlToolkit::Dispatch(const SDL_Event& event) {
  if (DeliverInput(event, *events_)) return;
  if (event.type == SDL_QUIT) Close();
  if (event.type != SDL_WINDOWEVENT) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Close();
    case SDL_WINDOWEVENT_EXPOSED:       // the window system lost what was drawn
    case SDL_WINDOWEVENT_SIZE_CHANGED:  // SDL replaced the window surface
      area_->Repaint();
      break;
    default:
      break;
  }
}

void SdlToolkit::Close() {
  // A close from the window system ends the run the way the quit action does.
  WindowRequest();
  EndProcess();
}

}  // namespace orvinade
