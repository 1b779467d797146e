// The Wayland window's buffers against the X11 window: the empty picture area and a frame buffer,
// filled as the toolkit fills them, pixel for pixel equal to what the X11 toolkit draws on a
// private 24-bit Xvfb; and the fatal report's one line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/fatal_report.hpp"
#include "frames/frame_holders.hpp"
#include "frames/jpeg_decoder.hpp"
#include "private_xvfb.hpp"
#include "recording_events.hpp"
#include "toolkit/window_layout.hpp"
#include "wayland/client_area.hpp"
#include "wayland/frame_buffers.hpp"
#include "x11/x11_toolkit.hpp"
#include "x_readback.hpp"

namespace orvinade::testing {
namespace {

constexpr int kW = layout::kClientWidth;
constexpr int kH = layout::kClientHeight;

// What the compositor finds in a buffer's file.
std::vector<std::uint8_t> FileBytes(int fd) {
  std::vector<std::uint8_t> bytes(wayland::kBufferBytes + 1);
  const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

class AgainstX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.emplace(24);
    ASSERT_EQ(setenv("DISPLAY", server_->display_name().c_str(), 1), 0);
    readback_.emplace(server_->display_name());
    std::string why;
    toolkit_ = X11Toolkit::Connect(why);
    ASSERT_NE(toolkit_, nullptr) << why;
    toolkit_->Build(events_);
  }

  // Every client pixel of the X11 window equal to the same pixel of `buffer`.
  void ExpectSame(std::span<const std::uint8_t> buffer) {
    toolkit_->Sync();
    const auto pixels = readback_->Pixels(toolkit_->WindowId(), kW, kH);
    const x11::PixelFormat& format = readback_->format();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const layout::Rgb mine = wayland::PixelAt(buffer, x, y);
        ASSERT_EQ(pixels[static_cast<std::size_t>(y * kW + x)], format.Pack(mine))
            << "pixel (" << x << ", " << y << ") is " << int{mine.r} << "," << int{mine.g} << ","
            << int{mine.b} << " here";
      }
    }
  }

  std::optional<PrivateXvfb> server_;
  std::optional<XReadback> readback_;
  RecordingEvents events_;
  std::unique_ptr<X11Toolkit> toolkit_;
};

TEST_F(AgainstX11Test, TheEmptyAreaLooksAsOnX11) {
  std::vector<std::uint8_t> buffer(wayland::kBufferBytes, 0x5A);
  wayland::PaintClientArea(buffer, true);
  ExpectSame(buffer);
}

TEST_F(AgainstX11Test, EveryFrameBufferLooksAsTheX11WindowShowingThatFrame) {
  const auto holders = FrameHolders();
  std::vector<std::uint8_t> slot(wayland::SlotBytes());
  for (std::size_t i = 0; i < holders.size(); ++i) {
    SCOPED_TRACE(holders[i].name);
    // Whatever the memory held before, the buffer ends up the same.
    std::memset(slot.data(), 0xA5, slot.size());
    const desktop::FrameFile file = wayland::MakeBufferFile(holders, i + 1, slot);
    toolkit_->ShowPicture(toolkit_->HolderPicture(holders[i].name));
    ExpectSame(FileBytes(file.fd()));
    if (HasFatalFailure()) return;
  }
}

// The buffer of a frame as it should be, from TurboJPEG's decode of the whole picture: the frame
// at the inner surface's top-left pixel, cut at the buffer's edges, with the edge painted over.
std::vector<std::uint8_t> ExpectedBuffer(const FrameHolder& holder) {
  const RgbImage rgb = DecodeJpegRgb(holder.stream);
  std::vector<std::uint8_t> buffer(wayland::kBufferBytes);
  for (int y = layout::kInnerTop; y < kH; ++y) {
    for (int x = layout::kInnerLeft; x < kW; ++x) {
      const std::uint8_t* p = rgb.At(x - layout::kInnerLeft, y - layout::kInnerTop);
      std::uint8_t* q =
          &buffer[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  wayland::PaintClientArea(buffer, false);
  return buffer;
}

TEST(FrameBuffers, EachBufferFileHoldsItsBufferAndNothingBeyond) {
  const auto holders = FrameHolders();
  std::vector<std::uint8_t> slot(wayland::SlotBytes());
  std::vector<std::uint8_t> empty(wayland::kBufferBytes);
  wayland::PaintClientArea(empty, true);
  EXPECT_EQ(FileBytes(wayland::MakeBufferFile(holders, 0, slot).fd()), empty);
  for (std::size_t i = 0; i < holders.size(); ++i) {
    SCOPED_TRACE(holders[i].name);
    const std::vector<std::uint8_t> one = ExpectedBuffer(holders[i]);
    // Whatever the slot held before, black pages left out of the file read as black.
    std::memset(slot.data(), 0x5A, slot.size());
    const desktop::FrameFile file = wayland::MakeBufferFile(holders, i + 1, slot);
    const std::vector<std::uint8_t> bytes = FileBytes(file.fd());
    ASSERT_EQ(bytes.size(), one.size());
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
      // The fourth byte of XRGB8888 means nothing.
      ASSERT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                             one.begin() + static_cast<std::ptrdiff_t>(at)))
          << "pixel " << at / 4;
    }
  }
}

TEST(FrameBuffers, AStreamThatDoesNotDecodeNamesItsHolder) {
  const std::uint8_t garbage[] = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
  const FrameHolder holders[] = {{"Image7", garbage}};
  std::vector<std::uint8_t> slot(wayland::SlotBytes());
  try {
    wayland::MakeBufferFile(holders, 1, slot);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot decode frame holder Image7: ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace orvinade::testing
