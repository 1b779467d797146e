#include "x11/frame_pixmaps.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "desktop/process_limits.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {
namespace {

// What the server's MIT-SHM says it can do with memory this client passes it.
FrameTransfer QuerySharedMemory(const Connection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return {};
  const XcbOwned<xcb_shm_query_version_reply_t> version{
      xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)};
  connection.ThrowIfLost();
  if (!version) return {};
  FrameTransfer transfer;
  // Passing a descriptor came with version 1.2.
  transfer.files =
      version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
  transfer.pixmaps = transfer.files && version->shared_pixmaps != 0 &&
                     version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
  return transfer;
}

}  // namespace

FrameTransfer ChooseFrameTransfer(const Connection& connection, std::size_t frame_bytes,
                                  std::size_t files_at_once) {
  if (files_at_once == 0) return {};
  if (const auto limit = desktop::FileSizeLimit(); limit && *limit < frame_bytes) return {};
  FrameTransfer transfer = QuerySharedMemory(connection);
  if (!transfer.files) return {};
  xcb_connection_t* c = connection.get();
  // A file of one page to try: pixmaps in a file need it writable, and a server that refuses
  // that may still read it; one on another machine cannot map it at all.
  for (const bool writable : {transfer.pixmaps, false}) {
    desktop::FrameFile probe(4096);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // libxcb closes the descriptor once it is sent.
    const XcbOwned<xcb_generic_error_t> error =
        connection.Check(xcb_shm_attach_fd_checked(c, segment, probe.Release(), writable ? 0 : 1));
    if (!error) {
      xcb_shm_detach(c, segment);
      transfer.pixmaps = writable;
      return transfer;
    }
    if (!writable) break;
  }
  return {};
}

std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const FrameTransfer& transfer,
                                                DecodedFrame& frame) {
  xcb_connection_t* c = connection.get();
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  const auto width = static_cast<std::uint16_t>(frame.width);
  const auto height = static_cast<std::uint16_t>(frame.height);
  if (frame.file.fd() >= 0) {
    if (!transfer.files) throw std::logic_error("a frame file the server cannot take");
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach_fd(c, segment, frame.file.Release(), transfer.pixmaps ? 0 : 1);
    if (transfer.pixmaps) {
      // The pixmap keeps the segment, and the server its memory, for the whole run.
      xcb_shm_create_pixmap(c, pixmap, window, width, height, format.depth, segment, 0);
    } else {
      xcb_create_pixmap(c, format.depth, pixmap, window, width, height);
      xcb_shm_put_image(c, pixmap, gc, width, height, 0, 0, width, height, 0, 0, format.depth,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
      // The copy is the server's now; it lets the memory go after handling the put.
      xcb_shm_detach(c, segment);
    }
    connection.ThrowIfLost();
    return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
  }
  xcb_create_pixmap(c, format.depth, pixmap, window, width, height);
  const int stride = format.Stride(frame.width);
  // The request length counts 4-byte units; PutImage's own header takes 24 bytes of it.
  const std::uint64_t limit = std::uint64_t{xcb_get_maximum_request_length(c)} * 4 - 24;
  const int rows_per_request = std::max(
      1, static_cast<int>(std::min<std::uint64_t>(limit / static_cast<std::uint64_t>(stride),
                                                  static_cast<std::uint64_t>(frame.height))));
  for (int top = 0; top < frame.height; top += rows_per_request) {
    const int rows = std::min(rows_per_request, frame.height - top);
    xcb_put_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(frame.width),
        static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, format.depth,
        static_cast<std::uint32_t>(rows * stride),
        frame.kept.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(stride));
  }
  connection.ThrowIfLost();
  return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
}

}  // namespace orvinade::x11
