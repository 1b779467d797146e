#include "frames/jpeg_rows.hpp"

// jpeglib.h uses FILE and size_t without including their headers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace orvinade {

// The library reports errors by calling error_exit, which must not return: it jumps back to the
// call that was running, which then throws. No object with a destructor lives between a setjmp
// and the jump.
struct JpegRowDecoder::Decoder {
  jpeg_decompress_struct info{};
  struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    char reason[JMSG_LENGTH_MAX]{};
  } errors;

  static Errors& ErrorsOf(j_common_ptr info) {
    // `manager` is the first member, so the library's pointer to it is one to Errors.
    return *reinterpret_cast<Errors*>(info->err);
  }
  static void Fail(j_common_ptr info) {
    Errors& errors = ErrorsOf(info);
    (*errors.manager.format_message)(info, errors.reason);
    std::longjmp(errors.back, 1);
  }
  static void Message(j_common_ptr info, int level) {
    // Level -1 is a warning about the data: the picture would be partly made up.
    if (level < 0) Fail(info);
  }
  static void Quiet(j_common_ptr /*info*/) {}

  Decoder() {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &Fail;
    errors.manager.emit_message = &Message;
    // The library's own output goes to stderr, where only the program's one line may go.
    errors.manager.output_message = &Quiet;
  }
  [[noreturn]] void Throw(const char* what) { throw JpegError(std::string(what) + errors.reason); }
};

JpegSize ReadJpegHeaderSize(std::span<const std::uint8_t> stream) {
  const auto decoder = std::make_unique<JpegRowDecoder::Decoder>();
  JpegRowDecoder::Decoder& d = *decoder;
  if (setjmp(d.errors.back) != 0) {
    jpeg_destroy_decompress(&d.info);
    d.Throw("cannot read the JPEG header: ");
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&d.info, TRUE);
  const JpegSize size{static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)};
  jpeg_destroy_decompress(&d.info);
  return size;
}

JpegRowDecoder::JpegRowDecoder(std::span<const std::uint8_t> stream, PixelLayout layout)
    : decoder_(std::make_unique<Decoder>()) {
  Decoder& d = *decoder_;
  if (setjmp(d.errors.back) != 0) {
    jpeg_destroy_decompress(&d.info);
    d.Throw("cannot read the JPEG stream: ");
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&d.info, TRUE);
  d.info.out_color_space = layout == PixelLayout::kBgrx ? JCS_EXT_BGRX : JCS_RGB;
  // The exact IDCT: every decode of a stream gives the same pixels, the same as TurboJPEG's.
  d.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d.info);
  size_ = {static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height)};
}

JpegRowDecoder::~JpegRowDecoder() {
  // Also mid-picture: destroying drops what is left.
  jpeg_destroy_decompress(&decoder_->info);
}

int JpegRowDecoder::rows_left() const {
  return static_cast<int>(decoder_->info.output_height - decoder_->info.output_scanline);
}

namespace {

// Outside the function that set the jump, so that no local of that one changes after it.
JDIMENSION ReadScanlines(j_decompress_ptr info, JSAMPARRAY rows, JDIMENSION wanted) {
  JDIMENSION done = 0;
  while (done < wanted && info->output_scanline < info->output_height) {
    done += jpeg_read_scanlines(info, rows + done, wanted - done);
  }
  return done;
}

}  // namespace

int JpegRowDecoder::Read(std::span<std::uint8_t* const> rows) {
  Decoder& d = *decoder_;
  // The library takes row pointers as plain JSAMPROW; it writes through them only.
  JSAMPARRAY at = const_cast<JSAMPARRAY>(reinterpret_cast<const JSAMPROW*>(rows.data()));
  if (setjmp(d.errors.back) != 0) {
    jpeg_abort_decompress(&d.info);
    d.Throw("cannot decode the JPEG stream: ");
  }
  return static_cast<int>(ReadScanlines(&d.info, at, static_cast<JDIMENSION>(rows.size())));
}

}  // namespace orvinade
