/*
 * Draws the picture area with core X requests that share one graphics context. The last picture
 * given to Show is kept in shared ownership, so Repaint can redraw the inner surface after an
 * exposure without its caller supplying anything. Show also leaves a request behind whose answer
 * marks the end of its copy, and the next Show reads that answer before it queues more drawing.
 * Repaint neither waits for that answer nor replaces it.
 */
#include "x11/picture_area.hpp"

#include <algorithm>

#include "toolkit/window_layout.hpp"
#include "x11/xcb_owned.hpp"

namespace orvinade::x11 {
namespace {

// The inner surface that lies inside the client area: rows 0 to 381, all 508 columns.
constexpr int kVisibleInnerWidth =
    std::min(layout::kInnerWidth, layout::kClientWidth - layout::kInnerLeft);
constexpr int kVisibleInnerHeight =
    std::min(layout::kInnerHeight, layout::kClientHeight - layout::kInnerTop);

// Takes coordinates from the picture's outer top-left corner, border included, and gives window
// coordinates.
xcb_rectangle_t InPicture(int x, int y, int w, int h) {
  return {static_cast<std::int16_t>(layout::kPictureLeft + x),
          static_cast<std::int16_t>(layout::kPictureTop + y), static_cast<std::uint16_t>(w),
          static_cast<std::uint16_t>(h)};
}

}  // namespace

PictureArea::PictureArea(const Connection& connection, xcb_window_t window,
                         const PixelFormat& format)
    : connection_(connection),
      window_(window),
      format_(format),
      gc_(xcb_generate_id(connection.get())) {
  const std::uint32_t values[] = {0};  // no GraphicsExpose events for copies
  xcb_create_gc(connection.get(), gc_, window, XCB_GC_GRAPHICS_EXPOSURES, values);
}

void PictureArea::Repaint() {
  DrawInner();
  DrawEdge();
  connection_.Flush();
}

void PictureArea::Show(std::shared_ptr<const X11Picture> picture) {
  picture_ = std::move(picture);
  WaitForPreviousCopy();
  DrawInner();
  // The focus itself is of no interest. The server handles one client's requests in order, so this
  // reply can only come after the copy queued before it has been carried out.
  copy_done_ = xcb_get_input_focus(connection_.get());
  connection_.Flush();
}

void PictureArea::WaitForPreviousCopy() {
  if (!copy_done_) return;
  // Usually the answer is already in the socket; it is read, not waited for.
  const XcbOwned<xcb_get_input_focus_reply_t> done{
      xcb_get_input_focus_reply(connection_.get(), *copy_done_, nullptr)};
  // A cookie's reply can be fetched once only, so it is forgotten before the check that may throw.
  copy_done_.reset();
  connection_.ThrowIfLost();
}

void PictureArea::Clear() {
  // A width and height of 0 reach to the window's right and bottom edges. The checked form brings
  // a refusal back here instead of into the event queue.
  const XcbOwned<xcb_generic_error_t> error =
      connection_.Check(xcb_clear_area_checked(connection_.get(), 0, window_, 0, 0, 0, 0));
  if (error) throw XFailure("cannot clear the window: " + XErrorText(*error));
}

void PictureArea::DrawEdge() {
  constexpr int w = layout::kPictureWidth;
  constexpr int h = layout::kPictureHeight;
  static_assert(layout::kBorder == 2, "the edge is drawn as two rings");
  // Each shadow stops one pixel short of the far corner, which belongs to the light: the outer top
  // row covers x = 0 to w - 2, and the light's right column takes x = w - 1 from row 0 down. The
  // inner ring repeats this one pixel further in.
  const xcb_rectangle_t outer_shadow[] = {InPicture(0, 0, w - 1, 1), InPicture(0, 0, 1, h - 1)};
  const xcb_rectangle_t inner_shadow[] = {InPicture(1, 1, w - 3, 1), InPicture(1, 1, 1, h - 3)};
  const xcb_rectangle_t outer_light[] = {InPicture(0, h - 1, w, 1), InPicture(w - 1, 0, 1, h)};
  const xcb_rectangle_t inner_light[] = {InPicture(1, h - 2, w - 2, 1),
                                         InPicture(w - 2, 1, 1, h - 2)};
  Fill(layout::kEdgeOuterShadow, outer_shadow, 2);
  Fill(layout::kEdgeInnerShadow, inner_shadow, 2);
  Fill(layout::kEdgeOuterLight, outer_light, 2);
  Fill(layout::kEdgeInnerLight, inner_light, 2);
}

void PictureArea::DrawInner() {
  const int width = picture_ ? std::min(picture_->width(), kVisibleInnerWidth) : 0;
  const int height = picture_ ? std::min(picture_->height(), kVisibleInnerHeight) : 0;
  // The background goes down first and only where the picture falls short, since a full picture
  // would show a flash of it before the copy. Without a picture both sizes are 0, so the whole
  // surface is filled.
  if (width < kVisibleInnerWidth || height < kVisibleInnerHeight) {
    const xcb_rectangle_t inner =
        InPicture(layout::kBorder, layout::kBorder, layout::kInnerWidth, layout::kInnerHeight);
    Fill(layout::kAreaBackground, &inner, 1);
  }
  if (picture_) {
    xcb_copy_area(connection_.get(), picture_->pixmap(), window_, gc_, 0, 0,
                  static_cast<std::int16_t>(layout::kInnerLeft),
                  static_cast<std::int16_t>(layout::kInnerTop), static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(height));
  }
}

void PictureArea::Fill(layout::Rgb colour, const xcb_rectangle_t* rectangles, std::uint32_t count) {
  const std::uint32_t foreground[] = {format_.Pack(colour)};
  // The foreground is set for each fill because the context keeps the last colour used, by
  // whomever gc() has handed it to as well.
  xcb_change_gc(connection_.get(), gc_, XCB_GC_FOREGROUND, foreground);
  xcb_poly_fill_rectangle(connection_.get(), window_, gc_, count, rectangles);
}

}  // namespace orvinade::x11
