// The pictures this toolkit hands out: one decoded frame held by the server in a pixmap of the
// window's depth, made once before the window is shown. It owns the handing over of the frames'
// files to the server; the pixmaps live until the process ends, and nothing here draws into the
// window.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <memory>
#include <span>
#include <vector>

#include "toolkit/toolkit.hpp"
#include "x11/connection.hpp"
#include "x11/frame_decoder.hpp"
#include "x11/frame_file.hpp"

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

// The frames' files as the server sees them.
struct SharedFrames {
  // One segment per file, in the files' order; none: the server cannot map this client's memory
  // (a remote display, or no MIT-SHM with passed descriptors).
  std::vector<xcb_shm_seg_t> segments;
  bool pixmaps = false;  // the server can make pixmaps that live in the segments themselves
};

// What the server's MIT-SHM can do with memory this client passes it.
struct SharedMemorySupport {
  bool files = false;    // it maps passed descriptors (version 1.2 or later)
  bool pixmaps = false;  // and makes pixmaps in them
};

// One round trip.
SharedMemorySupport QuerySharedMemory(const Connection& connection);

// Lets the server read each of `files` directly. Only the first attach waits for the server's
// answer, which tells whether it maps them writable (needed for pixmaps in them) or at all (not
// from another machine); an error on a later one comes with the events.
SharedFrames AttachFrameFiles(const Connection& connection, const SharedMemorySupport& support,
                              std::span<const FrameFile> files);

// Makes the pixmap of `frame` beside `window`. Where the server can, the pixmap is the frame's
// own file, so nothing is copied at all; otherwise a pixmap of the server's is filled from the
// frame's segment, or, without one, from `frame.pixels` by as few PutImage requests as the
// request length allows. No reply is awaited: errors arrive with the events.
std::shared_ptr<const X11Picture> UploadPicture(const Connection& connection, xcb_window_t window,
                                                xcb_gcontext_t gc, const PixelFormat& format,
                                                const SharedFrames& shared,
                                                const DecodedFrame& frame);

}  // namespace orvinade::x11
