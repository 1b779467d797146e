// The pictures this toolkit hands out: one decoded frame held by the server in a pixmap of the
// window's depth, uploaded once before the window is shown. It owns the upload; the pixmaps
// live until the process ends, and nothing here draws into the window.
#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "shell/toolkit/toolkit.hpp"
#include "shell/x11/connection.hpp"
#include "shell/x11/frame_decoder.hpp"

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

// Creates a pixmap for `frame` beside `window` and sends its pixels, in as few PutImage requests
// as the server's request length allows. No reply is awaited: errors arrive with the events.
std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const DecodedFrame& frame);

}  // namespace orvinade::x11
