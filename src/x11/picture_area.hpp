// Picture1 as the server draws it in the window: the sunken edge, the area's colour and the shown
// picture, copied from its pixmap unscaled and clipped to the visible inner surface.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include "x11/connection.hpp"
#include "x11/frame_pixmaps.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::x11 {

class PictureArea {
 public:
  PictureArea(const Connection& connection, xcb_window_t window, const PixelFormat& format);
  PictureArea(const PictureArea&) = delete;
  PictureArea& operator=(const PictureArea&) = delete;

  // The graphics context of the window's depth, for drawing into it and into its pixmaps.
  xcb_gcontext_t gc() const { return gc_; }

  // Draws the edge and the inner surface anew, from the current picture.
  void Repaint();

  // Replaces the picture and copies its visible part into the window: one CopyArea, unless the
  // picture leaves some of the visible inner surface uncovered. At most one copy is ever
  // waiting in the server: a fast loop waits for the previous one instead of queueing copies
  // that would keep the server from every other client.
  void Show(std::shared_ptr<const X11Picture> picture);

  // Covers the window with the area's own colour and waits for the server to have done it;
  // throws XFailure when the server refused or the connection is gone.
  void Clear();

 private:
  void WaitForPreviousCopy();
  void DrawEdge();
  void DrawInner();
  void Fill(layout::Rgb colour, const xcb_rectangle_t* rectangles, std::uint32_t count);

  const Connection& connection_;
  xcb_window_t window_;
  PixelFormat format_;
  xcb_gcontext_t gc_;
  std::shared_ptr<const X11Picture> picture_;
  std::optional<xcb_get_input_focus_cookie_t> copy_done_;  // answered once the copy is done
};

}  // namespace orvinade::x11
