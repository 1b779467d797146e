// Each event the server sends carries the number of this connection's last request it had read
// when it sent the event; a report numbered below a read's request came before the read's pixels.
// DAMAGE in raw-rectangle mode reports each drawing as it happens, as one or more rectangles.
#include "window_watch.hpp"

#include <xcb/damage.h>

#include <cstdlib>
#include <stdexcept>

#include "frame_matcher.hpp"

namespace orvinade::e2e {
namespace {

// xcb hands out replies, errors and events as malloc'ed blocks, so they must go back through free,
// not delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// A report's rectangles after the first have this bit set in the level of the one before.
constexpr std::uint8_t kMoreFollow = 0x80;

// Where a tick's copy lands: the frame's visible part, inside the 2-pixel edge.
constexpr int kInnerLeft = kFrameOffset;
constexpr int kInnerTop = kFrameOffset;
// Right and bottom are exclusive, the first column and row past the visible part, so they compare
// directly with a rectangle's x + width and y + height.
constexpr int kInnerRight = kFrameOffset + kVisibleFrameWidth;
constexpr int kInnerBottom = kFrameOffset + kVisibleFrameHeight;

// The result points into the connection's setup data: it is not freed and ends with the
// connection.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
         xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb_visualtype_next(&visuals)) {
        if (visuals.data->visual_id == id) return visuals.data;
      }
    }
  }
  return nullptr;
}

// The format gives the stored bits per pixel and the row padding, which the depth alone does not:
// depth 24 is commonly stored in 32 bits.
const xcb_format_t* FindFormat(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data;
  }
  return nullptr;
}

// Shift count and width of a colour mask, to scale a channel to 8 bits.
struct Channel {
  int shift = 0;
  // The mask moved down to bit 0, and so also the channel's largest value; 0 means there is no
  // such channel.
  std::uint32_t max = 0;
};

// A mask of 0xff0000 gives shift 16 and max 0xff. A zero mask returns early, since the loop would
// never find a set bit in it.
Channel ChannelOf(std::uint32_t mask) {
  Channel c;
  if (mask == 0) return c;
  while ((mask & 1U) == 0) {
    mask >>= 1U;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

// Rounds down: with a 5-bit channel, 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255.
std::uint8_t Scale(std::uint32_t pixel, const Channel& c) {
  if (c.max == 0) return 0;
  return static_cast<std::uint8_t>(((pixel >> c.shift) & c.max) * 255U / c.max);
}

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("window watch: " + why);
}

}  // namespace

// The damage object comes last, so counting starts with drawings made after it. When a step
// throws, the destructor does not run, but connection_ still disconnects.
WindowWatch::WindowWatch(const std::string& display_name, std::uint32_t window)
    : connection_(xcb_connect(display_name.c_str(), nullptr)), window_(window) {
  xcb_connection_t* c = connection_.get();
  if (xcb_connection_has_error(c) != 0) Fail("cannot connect to " + display_name);
  // This reply is cached by the connection and belongs to it, so it is not wrapped in Owned.
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  if (damage == nullptr || damage->present == 0) Fail("the server has no DAMAGE");
  // The server assigns extension event numbers when it runs, so the number has to be worked out
  // for each connection.
  damage_event_ = static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
  // DAMAGE wants its version asked before any other of its requests.
  const Owned<xcb_damage_query_version_reply_t> version{
      xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr)};
  if (!version) Fail("DAMAGE refused its version");

  xcb_generic_error_t* error = nullptr;
  const Owned<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), &error)};
  std::free(error);
  if (!attributes) Fail("the window is gone");
  const xcb_visualtype_t* visual = FindVisual(xcb_get_setup(c), attributes->visual);
  if (visual == nullptr) Fail("the window's visual is not on any screen");
  // An image reply carries no colour masks, so Convert needs them kept from here.
  red_mask_ = visual->red_mask;
  green_mask_ = visual->green_mask;
  blue_mask_ = visual->blue_mask;

  // The checked form waits for the server's verdict. The damage id is not stored: the object lasts
  // until the connection closes.
  const Owned<xcb_generic_error_t> refused{
      xcb_request_check(c, xcb_damage_create_checked(c, xcb_generate_id(c), window_,
                                                     XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES))};
  if (refused) Fail("the window refuses a damage object");
}

WindowWatch::~WindowWatch() {
  for (xcb_generic_event_t* event : held_) std::free(event);
}

// Asks for the size, then for the pixels, and counts up to the last request sent. A failed answer
// also marks a point in the stream, so shows stays valid when capture is empty.
WindowRead WindowWatch::Read() {
  xcb_connection_t* c = connection_.get();
  WindowRead read;
  xcb_generic_error_t* error = nullptr;
  const xcb_get_geometry_cookie_t geometry_cookie = xcb_get_geometry(c, window_);
  unsigned int boundary = geometry_cookie.sequence;
  const Owned<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(c, geometry_cookie, &error)};
  std::free(error);
  error = nullptr;
  if (geometry) {
    const xcb_get_image_cookie_t image_cookie = xcb_get_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, geometry->width, geometry->height, ~0U);
    boundary = image_cookie.sequence;
    const Owned<xcb_get_image_reply_t> image{xcb_get_image_reply(c, image_cookie, &error)};
    std::free(error);
    if (image) read.capture = Convert(*image, geometry->width, geometry->height);
  }
  // Must come after the reply has been waited for: only then are the earlier reports in the queue.
  Count(boundary);
  // Five copies of which one was a repaint give 4.
  read.shows = copies_ - repaints_;
  return read;
}

void WindowWatch::Count(unsigned int boundary) {
  xcb_connection_t* c = connection_.get();
  // Everything the server sent before the answer is in the queue by now; this reads no more.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) held_.push_back(event);
  while (!held_.empty()) {
    // With boundary 5, event 4 gives -1 and is counted, while 5 gives 0 and stays. Across the
    // wrap, 0xffffffff against 2 gives -3, still earlier. Events are in order, so the first late
    // one ends the loop.
    xcb_generic_event_t* event = held_.front();
    // Numbers wrap; the difference tells which came first.
    if (static_cast<std::int32_t>(event->full_sequence - boundary) >= 0) break;
    // Leaves the queue before owned takes it, so the destructor cannot free it a second time.
    held_.pop_front();
    const Owned<xcb_generic_event_t> owned{event};
    // The top bit only marks an event sent by another client. Events of other types are dropped
    // here.
    if ((event->response_type & 0x7f) != damage_event_) continue;
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
    const xcb_rectangle_t& r = notify->area;
    const int left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
    // The report's state lives in members, so one left open at the end of a call goes on in the
    // next.
    if (!report_open_) {
      report_open_ = true;
      report_all_inner_ = report_all_edge_ = true;
      report_area_ = 0;
    }
    // A rectangle that straddles the border is neither inner nor apart, which makes its report
    // kOther.
    const bool inner =
        left >= kInnerLeft && top >= kInnerTop && right <= kInnerRight && bottom <= kInnerBottom;
    const bool apart =
        right <= kInnerLeft || bottom <= kInnerTop || left >= kInnerRight || top >= kInnerBottom;
    report_all_inner_ = report_all_inner_ && inner;
    report_all_edge_ = report_all_edge_ && apart;
    report_area_ += static_cast<long>(r.width) * r.height;
    if ((notify->level & kMoreFollow) != 0) continue;
    report_open_ = false;
    const long inner_area = static_cast<long>(kVisibleFrameWidth) * kVisibleFrameHeight;
    // The area must match too, so a partial drawing inside is no copy. A 10 by 4 picture reported
    // as two 5 by 4 rectangles sums to 40 and would count.
    if (report_all_inner_ && report_area_ == inner_area) {
      Account(Drawing::kCopy);
    } else if (report_all_edge_) {
      Account(Drawing::kEdge);
    } else {
      Account(Drawing::kOther);
    }
  }
}

// Copy, copy, edge gives two copies and one repaint. A second edge report in a row takes nothing
// more back, because last_ is then kEdge.
void WindowWatch::Account(Drawing drawing) {
  if (drawing == Drawing::kCopy) ++copies_;
  // A tick copies the picture alone; a repaint copies it and then draws the edge.
  if (drawing == Drawing::kEdge && last_ == Drawing::kCopy) ++repaints_;
  last_ = drawing;
}

// Turns the server's pixel layout into packed 8-bit RGB rows without padding, or gives nothing
// when the layout is unsupported or the data too short.
std::optional<Capture> WindowWatch::Convert(const xcb_get_image_reply_t& image, int width,
                                            int height) const {
  const xcb_setup_t* setup = xcb_get_setup(connection_.get());
  const xcb_format_t* format = FindFormat(setup, image.depth);
  if (format == nullptr) return std::nullopt;
  const int bytes_per_pixel = format->bits_per_pixel / 8;
  if (format->bits_per_pixel % 8 != 0 || bytes_per_pixel < 1 || bytes_per_pixel > 4) {
    return std::nullopt;
  }
  const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(&image));
  const std::uint8_t* data = xcb_get_image_data(&image);
  const std::size_t pad_bits = format->scanline_pad;
  const std::size_t row_bits = static_cast<std::size_t>(width) * format->bits_per_pixel;
  // Rounds each row up to the padding unit: 5 pixels of 24 bits are 120 bits, padded to 128 at a
  // unit of 32, so 16 bytes.
  const std::size_t stride = (row_bits + pad_bits - 1) / pad_bits * pad_bits / 8;
  if (width <= 0 || height <= 0 || stride * static_cast<std::size_t>(height) > length) {
    return std::nullopt;
  }
  // The byte order is the server's, not this machine's, so pixels are put together byte by byte.
  const bool lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  const Channel red = ChannelOf(red_mask_);
  const Channel green = ChannelOf(green_mask_);
  const Channel blue = ChannelOf(blue_mask_);

  Capture capture;
  capture.width = width;
  capture.height = height;
  capture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint8_t* out = capture.rgb.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x * bytes_per_pixel);
      std::uint32_t pixel = 0;
      for (int b = 0; b < bytes_per_pixel; ++b) {
        // For three bytes the shifts run 0, 8, 16 with the lowest byte first, and 16, 8, 0
        // otherwise.
        const int shift = 8 * (lsb_first ? b : bytes_per_pixel - 1 - b);
        pixel |= static_cast<std::uint32_t>(p[b]) << static_cast<unsigned>(shift);
      }
      *out++ = Scale(pixel, red);
      *out++ = Scale(pixel, green);
      *out++ = Scale(pixel, blue);
    }
  }
  return capture;
}

}  // namespace orvinade::e2e
