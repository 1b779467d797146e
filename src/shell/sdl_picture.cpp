/*
 * Turns a holder's JPEG stream into an SDL surface already in the requested pixel format, so that
 * format is settled once at decoding. The header is read first because the surface must have its
 * final size before the decoder writes into its pixels. DirectLayout then picks the path: one
 * decode straight into the target format, or a decode to RGB24 followed by one conversion. Decoder
 * and SDL failures on either path leave as std::runtime_error naming the holder; the icon, cut
 * from a finished picture, reports its own failures without one.
 */
#include "shell/sdl_picture.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvinade {
namespace {

std::runtime_error HolderFailure(std::string_view holder_name, const std::string& reason) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder_name) + ": " +
                            reason);
}

UniqueSurface NewSurface(std::string_view holder_name, JpegSize size, Uint32 format) {
  UniqueSurface surface(
      SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, SDL_BITSPERPIXEL(format), format));
  if (!surface) {
    throw HolderFailure(holder_name, std::string("cannot make its surface: ") + SDL_GetError());
  }
  // A plain copy onto the window, even for formats that carry alpha.
  SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
  return surface;
}

void Decode(std::string_view holder_name, std::span<const std::uint8_t> stream,
            SDL_Surface& surface, PixelLayout layout) {
  try {
    // SDL may pad rows, so the pitch can exceed width times bytes per pixel and is passed on
    // rather than computed.
    DecodeJpegInto(stream, static_cast<std::uint8_t*>(surface.pixels), surface.pitch, layout);
  } catch (const JpegError& e) {
    throw HolderFailure(holder_name, e.what());
  }
}

}  // namespace

std::optional<PixelLayout> DirectLayout(Uint32 format) {
  // Packed formats name bits of a native word; TurboJPEG names bytes in memory.
  switch (format) {
    case SDL_PIXELFORMAT_RGB24:
      return PixelLayout::kRgb;
    case SDL_PIXELFORMAT_BGR24:
      return PixelLayout::kBgr;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // In XRGB8888 blue is the lowest byte of the word, so memory order here is B, G, R, X. The
    // alpha formats can share that layout because NewSurface turns blending off.
    case SDL_PIXELFORMAT_XRGB8888:
    case SDL_PIXELFORMAT_ARGB8888:
      return PixelLayout::kBgrx;
    case SDL_PIXELFORMAT_XBGR8888:
    case SDL_PIXELFORMAT_ABGR8888:
      return PixelLayout::kRgbx;
    case SDL_PIXELFORMAT_RGBX8888:
    case SDL_PIXELFORMAT_RGBA8888:
      return PixelLayout::kXbgr;
    case SDL_PIXELFORMAT_BGRX8888:
    case SDL_PIXELFORMAT_BGRA8888:
      return PixelLayout::kXrgb;
#else
    case SDL_PIXELFORMAT_XRGB8888:
    case SDL_PIXELFORMAT_ARGB8888:
      return PixelLayout::kXrgb;
    case SDL_PIXELFORMAT_XBGR8888:
    case SDL_PIXELFORMAT_ABGR8888:
      return PixelLayout::kXbgr;
    case SDL_PIXELFORMAT_RGBX8888:
    case SDL_PIXELFORMAT_RGBA8888:
      return PixelLayout::kRgbx;
    case SDL_PIXELFORMAT_BGRX8888:
    case SDL_PIXELFORMAT_BGRA8888:
      return PixelLayout::kBgrx;
#endif
    default:
      return std::nullopt;
  }
}

std::shared_ptr<const SdlPicture> DecodeHolderPicture(std::string_view holder_name,
                                                      std::span<const std::uint8_t> stream,
                                                      Uint32 format) {
  JpegSize size;
  try {
    size = ReadJpegSize(stream);
  } catch (const JpegError& e) {
    throw HolderFailure(holder_name, e.what());
  }
  if (const std::optional<PixelLayout> layout = DirectLayout(format)) {
    UniqueSurface surface = NewSurface(holder_name, size, format);
    Decode(holder_name, stream, *surface, *layout);
    return std::make_shared<const SdlPicture>(std::move(surface));
  }
  UniqueSurface rgb = NewSurface(holder_name, size, SDL_PIXELFORMAT_RGB24);
  Decode(holder_name, stream, *rgb, PixelLayout::kRgb);
  // This makes a second surface; `rgb` is freed on return, so both exist only until then.
  UniqueSurface converted(SDL_ConvertSurfaceFormat(rgb.get(), format, 0));
  if (!converted) {
    throw HolderFailure(
        holder_name,
        std::string("cannot convert it to the window's pixel format: ") + SDL_GetError());
  }
  // NewSurface did not make this surface, so its blend mode is set here too, or a format with
  // alpha could be blended onto the window.
  SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_NONE);
  return std::make_shared<const SdlPicture>(std::move(converted));
}

UniqueSurface IconFromFrame(const SdlPicture& frame, int size) {
  SDL_Surface* source = frame.Surface();
  UniqueSurface icon(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!icon)
    throw std::runtime_error(std::string("cannot make the window icon: ") + SDL_GetError());
  // A square from the middle of the left view: the whole model, without the black strip.
  const int side = std::min(source->w / 2, source->h);
  // A 640 by 400 frame gives a side of min(320, 400) = 320 and a crop starting at y = 40; x stays
  // 0 whatever the size.
  SDL_Rect crop{0, (source->h - side) / 2, side, side};
  if (SDL_BlitScaled(source, &crop, icon.get(), nullptr) != 0) {
    throw std::runtime_error(std::string("cannot make the window icon: ") + SDL_GetError());
  }
  return icon;
}

}  // namespace orvinade
