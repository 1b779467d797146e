/*
 * Opens its own X connection and turns server replies into plain values that tests can compare.
 * The constructor derives the pixel format once, and Pixels relies on it to decode raw image
 * bytes. The reading methods block until their reply arrives, while Scribble's drawing requests
 * have no reply, so it ends with Sync.
 */
#include "x_readback.hpp"
#include "x11/xcb_owned.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvinade::testing {
XReadback::XReadback(const std::string& display_name) {
  connection_ = xcb_connect(display_name.c_str(), nullptr);
  // xcb_connect reports failure through the connection's error state, not a null pointer, so this
  // test has to come before the setup is used.
  if (xcb_connection_has_error(connection_) != 0) {
    throw std::runtime_error("cannot connect to " + display_name);
  }
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  format_ = x11::ChooseVisual(*xcb_get_setup(connection_), *screen_).format;
}

XReadback::~XReadback() {
  // The setup data that screen_ points into belongs to the connection, so pointers from screen()
  // die here too.
  xcb_disconnect(connection_);
}

std::vector<std::uint32_t> XReadback::Pixels(xcb_window_t window, int width, int height) {
  const x11::XcbOwned<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  if (!reply) throw std::runtime_error("GetImage failed");
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  const int bytes = format_.bits_per_pixel / 8;
  const int stride = format_.Stride(width);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width * height));
  // Bits outside the three channels, such as padding at depth 24, carry no colour and are masked
  // off so that they can't upset a comparison.
  const std::uint32_t mask = format_.red_mask | format_.green_mask | format_.blue_mask;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = data + y * stride + x * bytes;
      std::uint32_t value = 0;
      for (int i = 0; i < bytes; ++i) {
        // With 4 bytes 33 22 11 00 and LSB first, the shifts 0, 8, 16, 24 give 0x00112233; MSB
        // first reverses the shifts.
        const int shift = format_.msb_first ? 8 * (bytes - 1 - i) : 8 * i;
        value |= static_cast<std::uint32_t>(p[i]) << shift;
      }
      pixels.push_back(value & mask);
    }
  }
  return pixels;
}

// Creates the atom if the server lacks it, so XCB_NONE means that the request itself failed.
xcb_atom_t XReadback::Atom(const char* name) {
  const x11::XcbOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : XCB_NONE;
}

std::optional<std::vector<std::uint8_t>> XReadback::Property(xcb_window_t window, const char* name,
                                                             std::uint8_t* format,
                                                             xcb_atom_t* type) {
  const x11::XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
      nullptr));
  // An absent property has type XCB_NONE. One that exists but is empty yields an empty vector
  // instead, and on nullopt the out parameters stay untouched.
  if (!reply || reply->type == XCB_NONE) return std::nullopt;
  if (format != nullptr) *format = reply->format;
  if (type != nullptr) *type = reply->type;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

void XReadback::Scribble(xcb_window_t window, std::uint32_t pixel) {
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  const std::uint32_t values[] = {pixel};
  xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, values);
  const xcb_rectangle_t all{0, 0, 512, 384};
  xcb_poly_fill_rectangle(connection_, window, gc, 1, &all);
  xcb_free_gc(connection_, gc);
  Sync();
}

void XReadback::Sync() {
  // The reply's content is irrelevant: asking for it flushes the queued requests, and the server
  // answers only after handling the earlier ones.
  const x11::XcbOwned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace orvinade::testing
