/*
 * Copies a decoded frame into a new server pixmap in horizontal bands, each small enough for one
 * request.
 */
#include "shell/x11/frame_pixmaps.hpp"

#include <algorithm>

namespace orvinade::x11 {

std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const DecodedFrame& frame) {
  xcb_connection_t* c = connection.get();
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, format.depth, pixmap, window, static_cast<std::uint16_t>(frame.width),
                    static_cast<std::uint16_t>(frame.height));
  const int stride = format.Stride(frame.width);
  // The request length counts 4-byte units; PutImage's own header takes 24 bytes of it.
  const std::uint64_t limit = std::uint64_t{xcb_get_maximum_request_length(c)} * 4 - 24;
  // With a limit of 262116 bytes and a stride of 2560, a band holds 102 rows. The minimum of 1
  // keeps the loop advancing when a single row exceeds the limit and the division gives 0.
  const int rows_per_request = std::max(
      1, static_cast<int>(std::min<std::uint64_t>(limit / static_cast<std::uint64_t>(stride),
                                                  static_cast<std::uint64_t>(frame.height))));
  for (int top = 0; top < frame.height; top += rows_per_request) {
    const int rows = std::min(rows_per_request, frame.height - top);
    xcb_put_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(frame.width),
        static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, format.depth,
        static_cast<std::uint32_t>(rows * stride),
        frame.pixels.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(stride));
  }
  // Notices only a broken connection; a refused pixmap or image still returns a picture here, and
  // its error comes later as an event.
  connection.ThrowIfLost();
  return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
}

}  // namespace orvinade::x11
