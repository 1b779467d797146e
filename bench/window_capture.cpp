// Through the socket a 512 × 384 window costs about 1.5 ms, through the shared segment about
// 0.1 ms; every millisecond a read takes is a span in which a later drawing may hide the one that
// first showed a frame.
#include "window_capture.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "xcb_reply.hpp"

namespace orvinade::bench {
namespace {

// Copies a window's pixels out of the X server and turns them into packed RGB. The constructor
// tries to set up one shared segment big enough for the largest screen, and any failure there
// leaves segment_ at 0, which sends reads through the socket. Read checks geometry, map state,
// visual and byte order first, then fetches the image through ReadShared or, if that yields
// nothing, with a plain image request. Both ways end in Convert, which relies on those checks for
// a nonzero height and valid channel shifts.
const xcb_visualtype_t* FindVisual(xcb_connection_t* connection, xcb_visualid_t id) {
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
       xcb_screen_next(&screens)) {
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

// The shift of an 8-bit channel mask, or -1 for any other mask.
int ByteShift(std::uint32_t mask) {
  // A zero mask gives 32, and the test below then stops before a shift by the full width, which is
  // undefined. 0xff0000 gives 16; 0xf800 gives 11 but leaves 0x1f, so -1.
  const int shift = std::countr_zero(mask);
  return shift < 32 && (mask >> shift) == 0xffU ? shift : -1;
}

// The largest screen in bytes of 32-bit pixels: no viewable window can be read beyond it.
std::size_t LargestScreenBytes(xcb_connection_t* connection) {
  std::size_t largest = 0;
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
       xcb_screen_next(&screens)) {
    largest = std::max(largest, static_cast<std::size_t>(screens.data->width_in_pixels) *
                                    screens.data->height_in_pixels * 4);
  }
  return largest;
}

// Read fills this only once both sizes are nonzero and no shift is negative.
struct Layout {
  std::uint16_t width;
  std::uint16_t height;
  int red;  // shifts of the 8-bit channels in a 32-bit pixel
  int green;
  int blue;
};

// Z-pixmap rows of 32-bit pixels, least significant byte first, to packed RGB.
std::optional<e2e::Capture> Convert(const std::uint8_t* data, std::size_t length,
                                    const Layout& layout) {
  // The row length is derived from the data, so padded rows work too. For 512 × 384, 786432 bytes
  // give 2048 per row, exactly 512 × 4; 24-bit pixels would give 1536 and be refused.
  const std::size_t stride = length / layout.height;
  if (stride < static_cast<std::size_t>(layout.width) * 4 || stride * layout.height != length) {
    return std::nullopt;
  }
  e2e::Capture capture;
  capture.width = layout.width;
  capture.height = layout.height;
  capture.rgb.resize(static_cast<std::size_t>(layout.width) * layout.height * 3);
  std::uint8_t* out = capture.rgb.data();
  for (std::size_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = data + y * stride;
    for (std::size_t x = 0; x < layout.width; ++x) {
      const std::uint8_t* p = row + x * 4;
      // Bytes 30 20 10 00 (hex) make 0x00102030; with shifts 16, 8 and 0 the output is 10 20 30.
      // The casts drop the higher bits.
      const std::uint32_t pixel =
          static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8U |
          static_cast<std::uint32_t>(p[2]) << 16U | static_cast<std::uint32_t>(p[3]) << 24U;
      *out++ = static_cast<std::uint8_t>(pixel >> layout.red);
      *out++ = static_cast<std::uint8_t>(pixel >> layout.green);
      *out++ = static_cast<std::uint8_t>(pixel >> layout.blue);
    }
  }
  return capture;
}

}  // namespace

// Each early return leaves segment_ at 0, so the reader still works, through the socket. The
// checked attach waits for the server's answer, so the server has already attached, or refused,
// when the segment is marked for removal.
WindowReader::WindowReader(xcb_connection_t* connection) : connection_(connection) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return;
  const XcbReply<xcb_shm_query_version_reply_t> version{
      xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr)};
  if (!version) return;
  capacity_ = LargestScreenBytes(connection_);
  const int id = shmget(IPC_PRIVATE, capacity_, IPC_CREAT | 0600);
  if (id < 0) return;
  void* memory = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(connection_);
  // Writable: the server puts the image into it.
  const XcbReply<xcb_generic_error_t> error{xcb_request_check(
      connection_,
      xcb_shm_attach_checked(connection_, segment, static_cast<std::uint32_t>(id), 0))};
  // Marked for removal now, so that it goes once both sides have let go, however this ends.
  shmctl(id, IPC_RMID, nullptr);
  if (reinterpret_cast<std::intptr_t>(memory) == -1) return;  // shmat failed
  if (error) {
    shmdt(memory);
    return;
  }
  // Both are set together and last: a nonzero segment_ therefore means that memory_ is mapped and
  // the server is attached.
  memory_ = static_cast<std::uint8_t*>(memory);
  segment_ = segment;
}

WindowReader::~WindowReader() {
  if (segment_ != 0) {
    xcb_shm_detach(connection_, segment_);
    // The detach request would otherwise stay in XCB's output buffer, and the server would keep
    // its hold on the segment.
    xcb_flush(connection_);
    shmdt(memory_);
  }
}

std::optional<std::size_t> WindowReader::ReadShared(xcb_window_t window, std::uint16_t width,
                                                    std::uint16_t height) const {
  // The server writes width × height × 4 bytes from offset 0, so a larger image must not be asked
  // for. The cast widens the product before it is multiplied.
  if (segment_ == 0 || static_cast<std::size_t>(width) * height * 4 > capacity_) {
    return std::nullopt;
  }
  const XcbReply<xcb_shm_get_image_reply_t> reply{
      xcb_shm_get_image_reply(connection_,
                              xcb_shm_get_image(connection_, window, 0, 0, width, height, ~0U,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                              nullptr)};
  if (!reply) return std::nullopt;
  return reply->size;
}

std::optional<e2e::Capture> WindowReader::Read(
    xcb_window_t window, std::chrono::steady_clock::time_point* arrived) const {
  // Both requests go out before either reply is awaited, which saves a round trip.
  const auto geometry_cookie = xcb_get_geometry(connection_, window);
  const auto attributes_cookie = xcb_get_window_attributes(connection_, window);
  const XcbReply<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection_, geometry_cookie, nullptr)};
  const XcbReply<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(connection_, attributes_cookie, nullptr)};
  if (!geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
    return std::nullopt;
  }
  const xcb_visualtype_t* visual = FindVisual(connection_, attributes->visual);
  // Convert assembles pixels least significant byte first, so another byte order would swap the
  // channels.
  if (visual == nullptr ||
      xcb_get_setup(connection_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
    return std::nullopt;
  }
  const int red = ByteShift(visual->red_mask);
  const int green = ByteShift(visual->green_mask);
  const int blue = ByteShift(visual->blue_mask);
  const std::uint16_t width = geometry->width;
  const std::uint16_t height = geometry->height;
  // A negative shift would be undefined in Convert, and a zero height would divide by zero there.
  if (red < 0 || green < 0 || blue < 0 || width == 0 || height == 0) return std::nullopt;

  const auto stamp = [arrived] {
    if (arrived != nullptr) *arrived = std::chrono::steady_clock::now();
  };
  const Layout layout{width, height, red, green, blue};
  // The pixels stay in the segment only until the next shared read overwrites them, so Convert
  // copies them out before Read returns. Though const, two calls at once on one reader would share
  // that memory.
  if (const auto shared_length = ReadShared(window, width, height)) {
    stamp();
    return Convert(memory_, *shared_length, layout);
  }
  const XcbReply<xcb_get_image_reply_t> image{xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0U),
      nullptr)};
  // The window can vanish or be unmapped after the checks above; the request then fails and leaves
  // no reply.
  if (!image) return std::nullopt;
  stamp();
  return Convert(xcb_get_image_data(image.get()),
                 static_cast<std::size_t>(xcb_get_image_data_length(image.get())), layout);
}

}  // namespace orvinade::bench
