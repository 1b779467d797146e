// One JPEG stream decoded a few rows at a time into memory the caller reuses, through
// libjpeg-turbo's scanline interface: the rows go from the decoder's small working memory to where
// the caller keeps them, so no picture-sized scratch is ever written and read again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "frames/jpeg_decoder.hpp"

namespace orvinade {

// The size `stream` declares, from its header alone; throws JpegError when it cannot be read.
JpegSize ReadJpegHeaderSize(std::span<const std::uint8_t> stream);

class JpegRowDecoder {
 public:
  // Reads the stream's header and starts decoding it to `layout`; throws JpegError with the
  // decoder's reason when the stream is not a picture it can decode. The stream must outlive
  // the decoder.
  JpegRowDecoder(std::span<const std::uint8_t> stream, PixelLayout layout);
  ~JpegRowDecoder();
  JpegRowDecoder(const JpegRowDecoder&) = delete;
  JpegRowDecoder& operator=(const JpegRowDecoder&) = delete;

  JpegSize size() const { return size_; }
  // The rows not yet decoded.
  int rows_left() const;
  // Decodes the next rows, one into each of `rows` (fewer once the picture ends), each written
  // a full picture width; returns how many. Throws JpegError when the stream turns out broken:
  // a warning of the decoder's is a failure too, since it means pixels it had to guess.
  int Read(std::span<std::uint8_t* const> rows);

 private:
  friend JpegSize ReadJpegHeaderSize(std::span<const std::uint8_t> stream);
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  JpegSize size_;
};

}  // namespace orvinade
