// Packing 8-bit colours and decoded rows into the pixel formats of the visuals the viewer accepts,
// and the choice of that visual among a screen's.
#include "x11/pixel_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "x11/connection.hpp"

namespace orvinade::x11 {
namespace {

// Builds a format by hand, so that the packing tests need no server. The depth counts the bits
// that carry colour and bpp the bits a pixel takes up: depth 15 sits in 16 bits and depth 24 in
// 32, the rest being padding.
PixelFormat Format(std::uint8_t depth, std::uint8_t bpp, std::uint32_t r, std::uint32_t g,
                   std::uint32_t b, bool msb_first = false) {
  PixelFormat f;
  f.depth = depth;
  f.bits_per_pixel = bpp;
  f.red_mask = r;
  f.green_mask = g;
  f.blue_mask = b;
  f.msb_first = msb_first;
  return f;
}

// The three masks must not overlap, and their bits add up to the depth: 0x7C00, 0x03E0 and 0x001F
// have five bits each, 15 together.
const PixelFormat k555 = Format(15, 16, 0x7C00, 0x03E0, 0x001F);
const PixelFormat k565 = Format(16, 16, 0xF800, 0x07E0, 0x001F);
const PixelFormat k888 = Format(24, 32, 0xFF0000, 0xFF00, 0xFF);
const PixelFormat k101010 = Format(30, 32, 0x3FF00000, 0xFFC00, 0x3FF);
// Depth and size equal those of k888 with red and blue exchanged, so code that went by depth and
// size alone, without the masks, would fail here.
const PixelFormat kBgr888 = Format(24, 32, 0xFF, 0xFF00, 0xFF0000);

// A channel narrower than eight bits loses its low bits without rounding, which is why 7 packs to
// 0 in five bits. For 0x12, 0x34, 0x56 the five-bit values are 2, 6 and 10, and 2 << 10 | 6 << 5 |
// 10 is 0x08CA. In ten bits 128 becomes 128 << 2 | 128 >> 6, which is 0x202.
TEST(PixelFormat, PacksEachChannelToItsMasksWidth) {
  const struct {
    const PixelFormat* format;
    layout::Rgb colour;
    std::uint32_t pixel;
  } cases[] = {
      // Five bits each; the top bit of the 16 stays clear.
      {&k555, {255, 255, 255}, 0x7FFF},
      {&k555, {255, 0, 0}, 0x7C00},
      {&k555, {0, 255, 0}, 0x03E0},
      {&k555, {0, 0, 255}, 0x001F},
      {&k555, {7, 7, 7}, 0x0000},
      {&k555, {8, 8, 8}, 0x0421},
      {&k555, {0x12, 0x34, 0x56}, 0x08CA},
      {&k565, {255, 255, 255}, 0xFFFF},
      {&k565, {255, 0, 0}, 0xF800},
      {&k565, {0, 255, 0}, 0x07E0},
      {&k565, {7, 3, 7}, 0x0000},  // below one step of 5 and 6 bits
      {&k565, {8, 4, 8}, 0x0821},
      {&k888, {0x12, 0x34, 0x56}, 0x123456},
      {&kBgr888, {0x12, 0x34, 0x56}, 0x563412},
      // Ten bits: the eight bits repeated into the low two, so 255 is full scale.
      {&k101010, {255, 0, 0}, 0x3FF00000},
      {&k101010, {128, 1, 0}, (0x202u << 20) | (0x004u << 10)},
      {&k101010, {0x40, 0xC0, 0xFF}, (0x101u << 20) | (0x303u << 10) | 0x3FF},
  };
  for (const auto& c : cases) {
    // The int casts matter: a uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(::testing::Message()
                 << "depth " << int{c.format->depth} << " colour " << int{c.colour.r} << ","
                 << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(c.format->Pack(c.colour), c.pixel);
  }
  // Only the layout the decoder itself writes may count as BGRX. The three refusals differ from
  // k888 in one respect at a time: exchanged masks, the other byte order, ten-bit channels.
  EXPECT_TRUE(k888.IsBgrx());
  EXPECT_FALSE(kBgr888.IsBgrx());
  EXPECT_FALSE(Format(24, 32, 0xFF0000, 0xFF00, 0xFF, true).IsBgrx());
  EXPECT_FALSE(k101010.IsBgrx());
}

// The expected bytes are a white pixel in the server's byte order, repeated to fill eight bytes:
// twice at 32 bits per pixel, four times at 16. For k555 white is 0x7FFF, so FF 7F with the low
// byte first and 7F FF with the high byte first.
TEST(PixelFormat, ColourBytesCoverTheChannelsAndLeaveThePaddingOut) {
  using Bytes = std::array<std::uint8_t, 8>;
  const struct {
    PixelFormat format;
    Bytes bytes;
  } cases[] = {
      {k888, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
      {Format(24, 32, 0xFF0000, 0xFF00, 0xFF, true),
       {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
      {k101010, {0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0x3F}},
      {k555, {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}},
      {Format(15, 16, 0x7C00, 0x03E0, 0x001F, true),
       {0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}},
      {k565, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "depth " << int{c.format.depth} << (c.format.msb_first ? " msb" : ""));
    EXPECT_EQ(c.format.ColourBytes(), c.bytes);
  }
}

TEST(PixelFormat, ConvertsDecodedRowsInPlaceInTheServersByteOrder) {
  // Two rows of three pixels as the decoder writes them: B, G, R, X.
  const std::vector<std::uint8_t> bgrx = {
      0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0,
      0x56, 0x34, 0x12, 0, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0x00, 0,
  };
  const struct {
    PixelFormat format;
    std::vector<std::uint8_t> out;
  } cases[] = {
      // 16 bits per pixel, rows padded to 32 bits: 3 pixels take 8 bytes.
      {k555, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0xCA, 0x08, 0xFF, 0x7F, 0x00, 0x00, 0, 0}},
      {Format(15, 16, 0x7C00, 0x03E0, 0x001F, true),
       {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x08, 0xCA, 0x7F, 0xFF, 0x00, 0x00, 0, 0}},
      {k565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 0xAA, 0x11, 0xFF, 0xFF, 0x00, 0x00, 0, 0}},
      {Format(16, 16, 0xF800, 0x07E0, 0x001F, true),
       {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0, 0, 0x11, 0xAA, 0xFF, 0xFF, 0x00, 0x00, 0, 0}},
      {k101010, {0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00, 0xFF, 0x03, 0x00, 0x00,
                 0x59, 0x41, 0x83, 0x04, 0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.format.depth});
    // The conversion overwrites its input, so every case starts from a fresh copy.
    std::vector<std::uint8_t> pixels = bgrx;
    // The arguments are 3 pixels across, 2 rows and 12 bytes from one source row to the next.
    // Output rows are packed at the format's own stride, so at 16 bits per pixel the second row
    // moves from byte 12 to byte 8.
    ConvertBgrxRows(pixels, 3, 2, 12, c.format);
    // An ASSERT, since the loops below index c.out by this stride and would run past its end if
    // the two sizes disagreed.
    ASSERT_EQ(c.format.Stride(3) * 2, static_cast<int>(c.out.size()));
    for (std::size_t row = 0; row < 2; ++row) {
      const std::size_t stride = static_cast<std::size_t>(c.format.Stride(3));
      // Bytes that hold pixels: 6 of the 8 in a row at 16 bits per pixel, all 12 at 32. The row
      // padding is left uncompared, as its content is of no account.
      const std::size_t used = 3u * c.format.bits_per_pixel / 8u;
      for (std::size_t i = 0; i < used; ++i) {
        EXPECT_EQ(pixels[row * stride + i], c.out[row * stride + i])
            << "row " << row << " byte " << i;
      }
    }
  }
}

// One visual of a screen, each at a depth of its own.
struct VisualSpec {
  std::uint8_t depth;
  std::uint8_t visual_class;
  // The masks stay zero for a visual whose pixels index a colour map, as in kPseudo8.
  std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
};

// A connection set-up and its one screen laid out as the server sends them, with Xvfb's pixmap
// formats (depth 15 and 16 in 16 bits, 24 and 30 in 32) and the visual ids 0x21, 0x22, ...
class FakeScreen {
 public:
  // `root` is an index into `visuals` and must be in range; it gives the screen both its root
  // visual and its root depth.
  FakeScreen(const std::vector<VisualSpec>& visuals, std::size_t root) {
    // Zeroed, so the vendor's name has length 0 and the pixmap formats follow the fixed part
    // directly, where libxcb's accessors look for them.
    xcb_setup_t setup{};
    setup.status = 1;
    setup.image_byte_order = XCB_IMAGE_ORDER_LSB_FIRST;
    const xcb_format_t formats[] = {{1, 1, 32, {}},   {8, 8, 32, {}},   {15, 16, 32, {}},
                                    {16, 16, 32, {}}, {24, 32, 32, {}}, {30, 32, 32, {}}};
    setup.pixmap_formats_len = static_cast<std::uint8_t>(std::size(formats));
    setup.roots_len = 1;
    std::vector<std::uint8_t> bytes;
    Append(bytes, setup);
    for (const xcb_format_t& f : formats) Append(bytes, f);
    setup_ = Aligned(bytes);

    // The screen goes into a buffer of its own and not behind the set-up, so take it from screen()
    // and never by walking the set-up's roots.
    xcb_screen_t screen{};
    screen.root = 0x100;
    screen.root_visual = Id(root);
    screen.root_depth = visuals[root].depth;
    screen.allowed_depths_len = static_cast<std::uint8_t>(visuals.size());
    bytes.clear();
    Append(bytes, screen);
    for (std::size_t i = 0; i < visuals.size(); ++i) {
      // A depth header must stand right before its visuals, because libxcb finds the next depth by
      // stepping over visuals_len of them.
      xcb_depth_t depth{};
      depth.depth = visuals[i].depth;
      depth.visuals_len = 1;
      Append(bytes, depth);
      xcb_visualtype_t visual{};
      visual.visual_id = Id(i);
      visual._class = visuals[i].visual_class;
      visual.red_mask = visuals[i].red_mask;
      visual.green_mask = visuals[i].green_mask;
      visual.blue_mask = visuals[i].blue_mask;
      Append(bytes, visual);
    }
    screen_ = Aligned(bytes);
  }

  // The reference points into this object's buffer and must not outlive it; the same holds for
  // screen().
  const xcb_setup_t& setup() const { return *reinterpret_cast<const xcb_setup_t*>(setup_.data()); }
  const xcb_screen_t& screen() const {
    return *reinterpret_cast<const xcb_screen_t*>(screen_.data());
  }
  static xcb_visualid_t Id(std::size_t index) { return static_cast<xcb_visualid_t>(0x21 + index); }

 private:
  // Copies the raw bytes of the structure, so T must be trivially copyable and laid out as on the
  // wire.
  template <typename T>
  static void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
  }
  // Moves the bytes into 32-bit words, because the structures hold 32-bit fields and a byte vector
  // promises no such alignment. The size is rounded up: 88 bytes of set-up and formats make 22
  // words.
  static std::vector<std::uint32_t> Aligned(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
  }
  std::vector<std::uint32_t> setup_, screen_;
};

constexpr std::uint8_t kTrue = XCB_VISUAL_CLASS_TRUE_COLOR;
const VisualSpec kTrue15{15, kTrue, 0x7C00, 0x03E0, 0x001F};
const VisualSpec kTrue16{16, kTrue, 0xF800, 0x07E0, 0x001F};
const VisualSpec kTrue24{24, kTrue, 0xFF0000, 0xFF00, 0xFF};
const VisualSpec kPseudo8{8, XCB_VISUAL_CLASS_PSEUDO_COLOR};
// Same depth and masks as kTrue15, so only the class can tell the two apart.
const VisualSpec kDirect15{15, XCB_VISUAL_CLASS_DIRECT_COLOR, 0x7C00, 0x03E0, 0x001F};

// A usable root visual wins even when a deeper one is offered: the depth-15 screen keeps 15 beside
// 24. Otherwise depth decides and not position, so the 8-bit screen gets 16, listed last, over 15.
TEST(ChooseVisual, TakesTheScreensOwnTrueColorVisualElseTheDeepestOffered) {
  const struct {
    const char* name;
    std::vector<VisualSpec> visuals;
    std::size_t root;
    std::size_t chosen;
    bool is_root;
  } cases[] = {
      {"a depth-15 screen", {kTrue15}, 0, 0, true},
      {"a depth-15 screen offering 24 too", {kTrue15, kTrue24}, 0, 0, true},
      {"a depth-24 screen offering 15 too", {kTrue15, kTrue24}, 1, 1, true},
      {"an 8-bit screen offering 15 and 16", {kPseudo8, kTrue15, kTrue16}, 0, 2, false},
      {"an 8-bit screen offering only 15", {kPseudo8, kTrue15}, 0, 1, false},
      {"a DirectColor screen offering TrueColor 16", {kDirect15, kTrue16}, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeScreen fake(c.visuals, c.root);
    const VisualChoice choice = ChooseVisual(fake.setup(), fake.screen());
    const VisualSpec& want = c.visuals[c.chosen];
    EXPECT_EQ(choice.visual, FakeScreen::Id(c.chosen));
    EXPECT_EQ(choice.is_root_visual, c.is_root);
    EXPECT_EQ(choice.format.depth, want.depth);
    // Follows from the pixmap formats FakeScreen lists, not from the visual: depths 15 and 16 are
    // stored in 16 bits, 24 and 30 in 32.
    EXPECT_EQ(choice.format.bits_per_pixel, want.depth <= 16 ? 16 : 32);
    EXPECT_EQ(choice.format.red_mask, want.red_mask);
    EXPECT_EQ(choice.format.green_mask, want.green_mask);
    EXPECT_EQ(choice.format.blue_mask, want.blue_mask);
  }
}

// The message must name the class and depth of the root visual. The DirectColor case has a
// supported depth and ordinary masks, and is still refused for its class.
TEST(ChooseVisual, AScreenWithoutAUsableTrueColorVisualIsRefusedByName) {
  const struct {
    std::vector<VisualSpec> visuals;
    const char* report;
  } cases[] = {
      {{kPseudo8},
       "unsupported visual: the screen's visual is PseudoColor of depth 8 and it offers no "
       "TrueColor visual of depth 15, 16, 24 or 30"},
      {{kDirect15},
       "unsupported visual: the screen's visual is DirectColor of depth 15 and it offers no "
       "TrueColor visual of depth 15, 16, 24 or 30"},
  };
  for (const auto& c : cases) {
    const FakeScreen fake(c.visuals, 0);
    try {
      ChooseVisual(fake.setup(), fake.screen());
      // Reached when nothing was thrown. It records a failure without throwing, so the handler
      // below does not see it and the next case still runs.
      ADD_FAILURE() << "accepted: " << c.report;
    } catch (const XFailure& e) {
      EXPECT_EQ(std::string(e.what()), c.report);
    }
  }
}

}  // namespace
}  // namespace orvinade::x11
