// The pictures this toolkit hands out: one decoded frame held by the server in a pixmap of the
// window's depth, made once before the window is shown. It owns the handing over of the frame
// memory to the server; the pixmaps live until the process ends, and nothing here draws into the
// window.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <memory>

#include "toolkit/toolkit.hpp"
#include "x11/connection.hpp"
#include "x11/frame_decoder.hpp"
#include "x11/frame_memory.hpp"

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

// The frame memory as the server sees it.
struct SharedFrames {
  xcb_shm_seg_t segment = XCB_NONE;  // none: the server cannot map the memory (a remote display)
  bool pixmaps = false;              // the server can make pixmaps that live in the segment itself
};

// Lets the server read `memory` directly (MIT-SHM with a passed descriptor).
SharedFrames AttachFrameMemory(const Connection& connection, const FrameMemory& memory);

// Makes the pixmap of `frame` beside `window`. Where the server can, the pixmap is the frame's
// own part of the shared memory, so nothing is copied at all; otherwise a pixmap of the server's
// is filled from the segment, or, without one, by as few PutImage requests as the request
// length allows. No reply is awaited: errors arrive with the events.
std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const SharedFrames& shared,
                                                const DecodedFrame& frame);

}  // namespace orvinade::x11
