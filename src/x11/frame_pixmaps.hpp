// The pictures this toolkit hands out: each decoded frame in a server pixmap of the window's depth,
// sent in a file the server maps (MIT-SHM) or, where it cannot, in PutImage requests.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <memory>

#include "toolkit/toolkit.hpp"
#include "x11/connection.hpp"
#include "x11/frame_decoder.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::x11 {

class X11Picture final : public Picture {
 public:
  X11Picture(xcb_pixmap_t pixmap, int width, int height)
      : pixmap_(pixmap), width_(width), height_(height) {}
  xcb_pixmap_t pixmap() const { return pixmap_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  xcb_pixmap_t pixmap_;
  int width_;
  int height_;
};

// How the frames go to the server.
struct FrameTransfer {
  bool files = false;    // each in a file of its own the server maps; otherwise by PutImage
  bool pixmaps = false;  // and the pixmap is that file itself, so nothing is copied at all
};

// What the server can do with frame files of `frame_bytes` each, found with two round trips:
// whether its MIT-SHM maps passed descriptors (not on another machine, and not before version
// 1.2), and whether it makes pixmaps in them. None, and no round trip, where this process may not
// make such a file (the file-size limit is below it) or may hold none at a time.
FrameTransfer ChooseFrameTransfer(const Connection& connection, std::size_t frame_bytes,
                                  std::size_t files_at_once);

// Makes the pixmap of `frame` beside `window`: from its file, which goes to the server, or from
// its kept rows by as few PutImage requests as the request length allows. No reply is awaited:
// errors arrive with the events. The file's descriptor is closed once libxcb has sent it.
std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const FrameTransfer& transfer, DecodedFrame& frame);

}  // namespace orvinade::x11
