// The window as the X server holds it, at depths 15, 16, 24 and 30: the sunken edge, the area's own
// colour and the frames read back pixel by pixel from a private Xvfb, repaints after exposure,
// the holders' pictures, with and without the server's shared memory, and what the window tells
// the window manager.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "frames/frame_streams.hpp"
#include "frames/jpeg_decoder.hpp"
#include "private_xvfb.hpp"
#include "recording_events.hpp"
#include "toolkit/window_layout.hpp"
#include "x11/x11_toolkit.hpp"
#include "x_readback.hpp"

namespace orvinade::testing {
namespace {

constexpr int kW = layout::kClientWidth;
constexpr int kH = layout::kClientHeight;

// Decodes frame i, counted from 0, while the holders' names count from 1: "Image14" goes with
// Frame(13). The index is not checked, so it must lie within kFrameStreams.
RgbImage Frame(int i) {
  return DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(i)]);
}

// The colour every client pixel must have: the two rings of the edge, then the inner surface
// showing `frame` from its top-left pixel, or the area's own colour without one.
layout::Rgb Expected(int x, int y, const RgbImage* frame) {
  constexpr int w = layout::kPictureWidth, h = layout::kPictureHeight;
  // The order of these tests settles the corners. Right and bottom come before left and top, so
  // the pixels (w - 1, 0) and (0, h - 1) are light, not shadow. The inner ring follows the same
  // order one pixel further in.
  if (x == w - 1 || y == h - 1) return layout::kEdgeOuterLight;
  if (x == 0 || y == 0) return layout::kEdgeOuterShadow;
  if (x == w - 2 || y == h - 2) return layout::kEdgeInnerLight;
  if (x == 1 || y == 1) return layout::kEdgeInnerShadow;
  if (frame == nullptr) return layout::kAreaBackground;
  // The frame starts at the inner corner, not under the edge: x = kInnerLeft + 5 reads the frame's
  // column 5.
  const std::uint8_t* p = frame->At(x - layout::kInnerLeft, y - layout::kInnerTop);
  return {p[0], p[1], p[2]};
}

// The server a test runs against: its depth, and whether it offers MIT-SHM, through which the
// frames go to it when it is on this machine.
struct ServerKind {
  int depth = 24;
  bool shared_memory = true;
};

// Names the test after its parameter: {16, false} becomes Depth16WithoutSharedMemory. Names must
// differ within one instantiation, or GoogleTest refuses them.
std::string KindName(const ::testing::TestParamInfo<ServerKind>& p) {
  return "Depth" + std::to_string(p.param.depth) +
         (p.param.shared_memory ? "" : "WithoutSharedMemory");
}

// Gives each test a fresh server, a second client that reads the window back, and a toolkit that
// is built but not run, so a test has to pump events itself. Members are destroyed in reverse
// order: the toolkit goes before the events object it was handed, and both connections go before
// the server.
class WindowTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    server_.emplace(GetParam().depth, 640, 480, GetParam().shared_memory);
    // Connect is given no display name, so the variable must already point to this test's server.
    ASSERT_EQ(setenv("DISPLAY", server_->display_name().c_str(), 1), 0);
    readback_.emplace(server_->display_name());
    std::string why;
    toolkit_ = X11Toolkit::Connect(why);
    ASSERT_NE(toolkit_, nullptr) << why;
    toolkit_->Build(events_);
    window_ = toolkit_->WindowId();
    ASSERT_NE(window_, 0u);
  }

  // Every pixel of the client area, exactly as the visual can hold the expected colour.
  void ExpectWindow(const RgbImage* frame) {
    // Drawing and reading back use two connections, and the server promises no order between them.
    // Without this round trip the pixels could be read before the frame is drawn.
    toolkit_->Sync();
    const auto pixels = readback_->Pixels(window_, kW, kH);
    const x11::PixelFormat& format = readback_->format();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const layout::Rgb want = Expected(x, y, frame);
        // Pixels lie row by row, so (5, 2) is at index 2 * kW + 5. Pack brings the wanted colour
        // to the visual's own depth, and what is left must match exactly. A failed ASSERT leaves
        // only this method; the calling test goes on.
        ASSERT_EQ(pixels[static_cast<std::size_t>(y * kW + x)], format.Pack(want))
            << "pixel (" << x << ", " << y << ") should be " << int{want.r} << "," << int{want.g}
            << "," << int{want.b};
      }
    }
  }

  std::optional<PrivateXvfb> server_;
  std::optional<XReadback> readback_;
  RecordingEvents events_;
  std::unique_ptr<X11Toolkit> toolkit_;
  xcb_window_t window_ = 0;
};

TEST_P(WindowTest, BeforeAnyPictureTheAreaShowsItsEdgeAndItsOwnColour) {
  // A server of another depth would let the comparison pass while testing the wrong visual.
  ASSERT_EQ(readback_->format().depth, GetParam().depth);
  ExpectWindow(nullptr);
}

TEST_P(WindowTest, AShownFrameIsCopiedUnscaledAtTheInnerCornerAndClippedToIt) {
  const RgbImage first = Frame(0);
  toolkit_->ShowPicture(toolkit_->HolderPicture("Image1"));
  ExpectWindow(&first);
  const RgbImage other = Frame(13);
  toolkit_->ShowPicture(toolkit_->HolderPicture("Image14"));
  ExpectWindow(&other);
}

TEST_P(WindowTest, ExposureRepaintsFromTheCurrentPicture) {
  // The pass without a picture has to come first, since nothing here takes a shown picture away
  // again.
  for (const bool with_picture : {false, true}) {
    SCOPED_TRACE(with_picture ? "with a picture" : "before any picture");
    const RgbImage frame = Frame(4);
    if (with_picture) toolkit_->ShowPicture(toolkit_->HolderPicture("Image5"));
    // Spoils the window from the other client, so that a missing repaint cannot pass for a correct
    // one.
    readback_->Scribble(window_, readback_->format().Pack({1, 2, 3}));
    // What a window manager's move or an overlapping window leaves behind.
    xcb_clear_area(readback_->connection(), 1, window_, 0, 0, 0, 0);
    // The clear asks for exposure events, and its zero width and height stretch it over the whole
    // window. The server must have handled it before the pump, or there might be no exposure to
    // find yet.
    readback_->Sync();
    toolkit_->PumpEvents();
    ExpectWindow(with_picture ? &frame : nullptr);
  }
}

TEST_P(WindowTest, WindowRequestClearsTheWindowAndDeliversNothing) {
  toolkit_->ShowPicture(toolkit_->HolderPicture("Image1"));
  toolkit_->WindowRequest();
  // The toolkit is not synced first, so the test relies on the clear having reached the server by
  // the time WindowRequest returns.
  const auto pixels = readback_->Pixels(window_, kW, kH);
  for (const std::uint32_t pixel : pixels) {
    // The clear takes the edge as well, so even the rings must show the background here, unlike in
    // ExpectWindow(nullptr).
    ASSERT_EQ(pixel, readback_->format().Pack(layout::kAreaBackground));
  }
  EXPECT_EQ(events_.calls, std::vector<Call>{});
}

// Depth 16 runs twice, so that frames sent without shared memory are also checked where colours
// lose bits.
INSTANTIATE_TEST_SUITE_P(Depths, WindowTest,
                         ::testing::Values(ServerKind{15}, ServerKind{16}, ServerKind{24},
                                           ServerKind{30}, ServerKind{16, false}),
                         KindName);

using HolderTest = WindowTest;

TEST_P(HolderTest, EveryHolderCarriesItsOwnFrameFoundByName) {
  std::set<const Picture*> distinct;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "Image" + std::to_string(i + 1);
    SCOPED_TRACE(name);
    const PictureRef picture = toolkit_->HolderPicture(name);
    ASSERT_NE(picture, nullptr);
    // Asking twice must give the same object, not an equal copy.
    EXPECT_EQ(toolkit_->HolderPicture(name).get(), picture.get());
    distinct.insert(picture.get());
    toolkit_->ShowPicture(picture);
    const RgbImage frame = Frame(i);
    ExpectWindow(&frame);
  }
  EXPECT_EQ(distinct.size(), 24u);
}

TEST_P(HolderTest, UnknownNamesAndForeignPicturesAreRefused) {
  // Near misses just outside 1 to 24, and in case, leading zero and trailing space: a name has to
  // match exactly.
  for (const char* name : {"Image0", "Image25", "image1", "Image01", "Image1 ", "", "Picture1"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(toolkit_->HolderPicture(name), std::invalid_argument);
  }
  EXPECT_THROW(toolkit_->ShowPicture(std::make_shared<const Picture>()), std::invalid_argument);
  EXPECT_THROW(toolkit_->ShowPicture(nullptr), std::invalid_argument);
  // A refused call must not have drawn anything, so the window still looks as it did before any
  // picture.
  ExpectWindow(nullptr);
}

TEST_P(HolderTest, TheWindowTellsTheWindowManagerWhatItIs) {
  XReadback& x = *readback_;
  const std::string caption(layout::kCaption);
  xcb_atom_t type = XCB_NONE;
  const auto name = x.Property(window_, "WM_NAME", nullptr, &type);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(std::string(name->begin(), name->end()), caption);
  EXPECT_EQ(type, XCB_ATOM_STRING);
  const auto net_name = x.Property(window_, "_NET_WM_NAME", nullptr, &type);
  ASSERT_TRUE(net_name.has_value());
  EXPECT_EQ(std::string(net_name->begin(), net_name->end()), caption);
  EXPECT_EQ(type, x.Atom("UTF8_STRING"));
  const auto wm_class = x.Property(window_, "WM_CLASS");
  ASSERT_TRUE(wm_class.has_value());
  // WM_CLASS holds two strings, each ended by a null: 8 + 1 + 8 + 1 = 18 bytes. Without the
  // explicit length the expected string would stop at the first null.
  EXPECT_EQ(std::string(wm_class->begin(), wm_class->end()),
            std::string("orvinade\0Orvinade\0", 18));

  xcb_size_hints_t hints{};
  ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
      x.connection(), xcb_icccm_get_wm_normal_hints(x.connection(), window_), &hints, nullptr));
  // The flags say which fields are set, so the sizes below count only with them. Equal minimum and
  // maximum ask for a window that cannot be resized.
  EXPECT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE);
  EXPECT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE);
  EXPECT_EQ(hints.flags & (XCB_ICCCM_SIZE_HINT_US_POSITION | XCB_ICCCM_SIZE_HINT_P_POSITION), 0u)
      << "placement is the window manager's";
  EXPECT_EQ(hints.min_width, kW);
  EXPECT_EQ(hints.min_height, kH);
  EXPECT_EQ(hints.max_width, kW);
  EXPECT_EQ(hints.max_height, kH);

  xcb_icccm_wm_hints_t wm_hints{};
  ASSERT_TRUE(xcb_icccm_get_wm_hints_reply(
      x.connection(), xcb_icccm_get_wm_hints(x.connection(), window_), &wm_hints, nullptr));
  EXPECT_TRUE(wm_hints.flags & XCB_ICCCM_WM_HINT_INPUT);
  EXPECT_EQ(wm_hints.input, 1);

  const auto protocols = x.Property(window_, "WM_PROTOCOLS");
  ASSERT_TRUE(protocols.has_value());
  // Four bytes are one atom, so closing is the only protocol the window offers.
  ASSERT_EQ(protocols->size(), 4u);
  xcb_atom_t protocol = 0;
  std::memcpy(&protocol, protocols->data(), 4);
  EXPECT_EQ(protocol, x.Atom("WM_DELETE_WINDOW"));

  const auto pid = x.Property(window_, "_NET_WM_PID");
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(pid->size(), 4u);
  std::uint32_t value = 0;
  std::memcpy(&value, pid->data(), 4);
  // The toolkit runs in the test process itself, so the window must carry this pid.
  EXPECT_EQ(value, static_cast<std::uint32_t>(getpid()));
  char host[256] = {};
  // The last byte is held back from the call, so the name stays null-terminated even if it is cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const auto machine = x.Property(window_, "WM_CLIENT_MACHINE");
  ASSERT_TRUE(machine.has_value());
  EXPECT_EQ(std::string(machine->begin(), machine->end()), std::string(host));

  // The icon: 64 x 64 opaque pixels from the middle of frame 0's left view, not one colour. Frame
  // 0 does not need it, so it comes at the first pump, behind that frame, not before.
  EXPECT_FALSE(x.Property(window_, "_NET_WM_ICON").has_value()) << "the icon came before frame 0";
  toolkit_->ShowPicture(toolkit_->HolderPicture("Image1"));
  toolkit_->Sync();
  EXPECT_FALSE(x.Property(window_, "_NET_WM_ICON").has_value()) << "the icon came with frame 0";
  toolkit_->PumpEvents();
  toolkit_->Sync();
  const auto icon = x.Property(window_, "_NET_WM_ICON");
  ASSERT_TRUE(icon.has_value());
  // Width and height take one 32-bit word each, then come 64 * 64 pixels: 4098 words, or 16392
  // bytes.
  ASSERT_EQ(icon->size(), (2u + 64u * 64u) * 4u);
  std::vector<std::uint32_t> values(icon->size() / 4);
  std::memcpy(values.data(), icon->data(), icon->size());
  EXPECT_EQ(values[0], 64u);
  EXPECT_EQ(values[1], 64u);
  std::set<std::uint32_t> colours;
  // Starts behind the two size words. Each pixel's top byte is its alpha, which must be full.
  for (std::size_t i = 2; i < values.size(); ++i) {
    ASSERT_EQ(values[i] >> 24, 0xFFu) << "icon pixel " << i - 2 << " is not opaque";
    colours.insert(values[i]);
  }
  // A flat icon would leave a single value in the set; more than 50 show that it holds picture
  // detail.
  EXPECT_GT(colours.size(), 50u);
}

// HolderTest is an alias of the same fixture, but GoogleTest tells suites apart by name, so these
// kinds do not run the WindowTest cases again.
INSTANTIATE_TEST_SUITE_P(Depth24, HolderTest,
                         ::testing::Values(ServerKind{24}, ServerKind{24, false},
                                           ServerKind{16, false}),
                         KindName);

}  // namespace
}  // namespace orvinade::testing
