#include "x11/frame_pixmaps.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvinade::x11 {

SharedMemorySupport QuerySharedMemory(const Connection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return {};
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  connection.ThrowIfLost();
  if (version == nullptr) return {};
  SharedMemorySupport support;
  // Passing a descriptor came with version 1.2.
  support.files =
      version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
  support.pixmaps = support.files && version->shared_pixmaps != 0 &&
                    version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
  std::free(version);
  return support;
}

SharedFrames AttachFrameFiles(const Connection& connection, const SharedMemorySupport& support,
                              std::span<const FrameFile> files) {
  xcb_connection_t* c = connection.get();
  if (!support.files || files.empty()) return {};
  SharedFrames shared;
  // Pixmaps in the segments need them writable; a server that refuses that may still read them.
  for (const bool writable : {support.pixmaps, false}) {
    const int fd = files.front().DuplicateFd();
    if (fd < 0) return {};
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // xcb closes the descriptor once it is sent.
    xcb_generic_error_t* error =
        connection.Check(xcb_shm_attach_fd_checked(c, segment, fd, writable ? 0 : 1));
    if (error == nullptr) {
      shared.segments.push_back(segment);
      shared.pixmaps = writable;
      break;
    }
    std::free(error);
    if (!writable) return {};  // a server on another machine cannot map our memory
  }
  for (const FrameFile& file : files.subspan(1)) {
    const int fd = file.DuplicateFd();
    if (fd < 0) {
      throw XFailure(std::string("cannot hand the frames' memory to the X server: ") +
                     std::strerror(errno));
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach_fd(c, segment, fd, shared.pixmaps ? 0 : 1);
    shared.segments.push_back(segment);
  }
  connection.ThrowIfLost();
  return shared;
}

std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const SharedFrames& shared,
                                                const DecodedFrame& frame) {
  xcb_connection_t* c = connection.get();
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  const auto width = static_cast<std::uint16_t>(frame.width);
  const auto height = static_cast<std::uint16_t>(frame.height);
  if (frame.index < shared.segments.size() && shared.pixmaps) {
    xcb_shm_create_pixmap(c, pixmap, window, width, height, format.depth,
                          shared.segments[frame.index], 0);
    connection.ThrowIfLost();
    return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
  }
  xcb_create_pixmap(c, format.depth, pixmap, window, width, height);
  if (frame.index < shared.segments.size()) {
    xcb_shm_put_image(c, pixmap, gc, width, height, 0, 0, width, height, 0, 0, format.depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared.segments[frame.index], 0);
    connection.ThrowIfLost();
    return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
  }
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
        frame.pixels.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(stride));
  }
  connection.ThrowIfLost();
  return std::make_shared<const X11Picture>(pixmap, frame.width, frame.height);
}

}  // namespace orvinade::x11
