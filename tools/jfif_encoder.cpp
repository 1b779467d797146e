// JFIF encoding with the libjpeg API. libjpeg reports errors through a callback that must not
// return, so the callback jumps back to Run(), whose state lives outside the jumping frame.
#include "jfif_encoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace orvinade::tools {
namespace {

struct Encoding {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  std::jmp_buf on_error{};
  char message[JMSG_LENGTH_MAX] = {};
  unsigned char* buffer = nullptr;  // owned by libjpeg's memory destination, freed with free()
  unsigned long size = 0;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  Encoding* encoding = static_cast<Encoding*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, encoding->message);
  std::longjmp(encoding->on_error, 1);
}

// Warnings (corrupt input and the like) cannot happen when compressing; stay quiet.
void OnMessage(j_common_ptr, int) {}

void Configure(jpeg_compress_struct& cinfo) {
  // The defaults already are YCbCr with 2x2/1x1/1x1 sampling, the Annex K typical Huffman tables,
  // one sequential scan, no restart markers and a JFIF header; the rest is pinned down below so
  // that no library default can drift.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  // Quality 75 scales the Annex K tables by 50 %: each entry v becomes floor((v + 1) / 2).
  jpeg_set_quality(&cinfo, 75, TRUE);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.optimize_coding = FALSE;
  cinfo.arith_code = FALSE;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.smoothing_factor = 0;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 1;
  cinfo.density_unit = 1;  // dots per inch
  cinfo.X_density = 96;
  cinfo.Y_density = 96;
  cinfo.write_Adobe_marker = FALSE;
}

// Returns false, with encoding.message set, when libjpeg reports an error.
bool Run(Encoding& encoding, const RgbPicture& picture) {
  if (setjmp(encoding.on_error) != 0) return false;
  jpeg_compress_struct& cinfo = encoding.cinfo;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &encoding.buffer, &encoding.size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  Configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg does not write through the row pointer; its API just is not const-correct.
    JSAMPROW row = const_cast<JSAMPROW>(picture.At(0, static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJfif(const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3) {
    throw EncodeError("the picture to encode has no consistent size");
  }
  Encoding encoding;
  encoding.cinfo.err = jpeg_std_error(&encoding.errors);
  encoding.errors.error_exit = OnError;
  encoding.errors.emit_message = OnMessage;
  encoding.cinfo.client_data = &encoding;
  const bool ok = Run(encoding, picture);
  std::vector<std::uint8_t> stream;
  if (ok) stream.assign(encoding.buffer, encoding.buffer + encoding.size);
  jpeg_destroy_compress(&encoding.cinfo);
  std::free(encoding.buffer);
  if (!ok) throw EncodeError(std::string("JPEG encoding failed: ") + encoding.message);
  return stream;
}

}  // namespace orvinade::tools
