/*
 * Decodes JPEG streams held in memory, with a new TurboJPEG handle for each call, so calls share
 * no decoder state. DecodeJpegInto reads the header for the size and then writes to the caller's
 * buffer; DecodeJpegRgb first sizes a buffer of its own and passes it on, which reads the header
 * twice. Library failures become JpegError, and unwinding frees the handle.
 */
#include "frames/jpeg_decoder.hpp"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace orvinade {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle NewDecompressor() {
  Handle handle(tjInitDecompress());
  if (!handle) throw JpegError(std::string("cannot start the JPEG decoder: ") + tjGetErrorStr());
  return handle;
}

// Copies the text into a string, which outlives the handle destroyed when the exception leaves.
std::string Reason(void* handle) {
  return tjGetErrorStr2(handle);
}

int TurboFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kRgb:
      return TJPF_RGB;
    case PixelLayout::kBgrx:
      return TJPF_BGRX;
  }
  // Reached only by a value cast from outside the enum.
  throw JpegError("unknown pixel layout");
}

JpegSize ReadSize(void* handle, std::span<const std::uint8_t> stream) {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, stream.data(), static_cast<unsigned long>(stream.size()), &width,
                          &height, &subsampling, &colorspace) != 0) {
    throw JpegError("cannot read the JPEG header: " + Reason(handle));
  }
  return {width, height};
}

}  // namespace

JpegSize ReadJpegSize(std::span<const std::uint8_t> stream) {
  Handle handle = NewDecompressor();
  return ReadSize(handle.get(), stream);
}

// The size of the buffer is not passed, so the caller must have made room for all rows, with a
// pitch of at least width * 3 bytes for kRgb or width * 4 for kBgrx.
void DecodeJpegInto(std::span<const std::uint8_t> stream, std::uint8_t* pixels, int pitch,
                    PixelLayout layout) {
  Handle handle = NewDecompressor();
  const JpegSize size = ReadSize(handle.get(), stream);
  // Exact IDCT and no fancy shortcuts: every decode of a stream gives the same pixels.
  if (tjDecompress2(handle.get(), stream.data(), static_cast<unsigned long>(stream.size()), pixels,
                    size.width, pitch, size.height, TurboFormat(layout), TJFLAG_ACCURATEDCT) != 0) {
    throw JpegError("cannot decode the JPEG stream: " + Reason(handle.get()));
  }
}

RgbImage DecodeJpegRgb(std::span<const std::uint8_t> stream) {
  RgbImage image;
  const JpegSize size = ReadJpegSize(stream);
  image.width = size.width;
  image.height = size.height;
  // Widened before multiplying, so that a large picture does not overflow int.
  image.rgb.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                   3);
  DecodeJpegInto(stream, image.rgb.data(), size.width * 3, PixelLayout::kRgb);
  return image;
}

}  // namespace orvinade
