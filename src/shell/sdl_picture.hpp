// The pictures the SDL toolkit hands out: one decoded frame in an SDL surface of the window's own
// pixel format, made once when the window is built. It owns the surfaces and the decoding into
// them; it knows nothing of the window, its layout or its events.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "frames/jpeg_decoder.hpp"
#include "shell/toolkit/toolkit.hpp"

namespace orvinade {

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using UniqueSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// One decoded frame. The surface is only ever read: blitted to the window or scaled for the icon.
class SdlPicture final : public Picture {
 public:
  explicit SdlPicture(UniqueSurface surface) : surface_(std::move(surface)) {}
  // SDL's blit takes a mutable source (it caches its blit map there); the pixels stay untouched.
  SDL_Surface* Surface() const { return surface_.get(); }

 private:
  UniqueSurface surface_;
};

// The byte layout TurboJPEG can write straight into a surface of `format`, if there is one.
std::optional<PixelLayout> DirectLayout(Uint32 format);

// Decodes the stream of holder `holder_name` into a new surface of `format`: directly where the
// decoder can write that layout, otherwise through one conversion from RGB24. Throws
// std::runtime_error naming the holder and the reason when the stream does not decode.
std::shared_ptr<const SdlPicture> DecodeHolderPicture(std::string_view holder_name,
                                                      std::span<const std::uint8_t> stream,
                                                      Uint32 format);

// A square window icon of `size` pixels, scaled down from the left view of a frame.
UniqueSurface IconFromFrame(const SdlPicture& frame, int size);

}  // namespace orvinade
