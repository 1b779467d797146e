// The built-in baseline JPEG streams decoded with TurboJPEG into memory the caller provides.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace orvinade {

struct JpegSize {
  int width = 0;
  int height = 0;
};

// Byte layouts of one decoded pixel, as TurboJPEG writes them directly: BGRX for the windows'
// 32-bit pixels, RGB for DecodeJpegRgb.
enum class PixelLayout { kRgb, kBgrx };

class JpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size the stream declares; throws JpegError when its header cannot be read.
JpegSize ReadJpegSize(std::span<const std::uint8_t> stream);

// Decodes the whole picture into `pixels`, row r starting at pixels + r * pitch. Throws JpegError
// with the decoder's reason when the stream does not decode.
void DecodeJpegInto(std::span<const std::uint8_t> stream, std::uint8_t* pixels, int pitch,
                    PixelLayout layout);

// A decoded picture as tightly packed RGB rows, for tools and tests.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
  const std::uint8_t* At(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                            3;
  }
};

RgbImage DecodeJpegRgb(std::span<const std::uint8_t> stream);

}  // namespace orvinade
