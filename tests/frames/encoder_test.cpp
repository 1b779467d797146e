// Tests of the JFIF encoder on a synthetic frame: the exact marker layout, a faithful and
// repeatable encoding, and black that decodes back to black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frames/jpeg_decoder.hpp"
#include "jfif_encoder.hpp"
#include "jfif_layout.hpp"
#include "stereo_frame.hpp"

namespace orvinade::tools {
namespace {

// A frame like the real ones: black, with a shaded disc and a striped bar in each half.
RgbPicture SyntheticFrame() {
  RgbPicture frame(kFrameWidth, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const int cx = x < kLeftHalfEnd ? 120 : 378;
      const double r = std::hypot(x - cx, y - 150);
      std::uint8_t* p = frame.At(x, y);
      if (r < 70) {
        const double shade = 1.0 - r / 90.0;
        p[0] = static_cast<std::uint8_t>(40 + 150 * shade);
        p[1] = static_cast<std::uint8_t>(120 + 110 * shade);
        p[2] = static_cast<std::uint8_t>(110 + 90 * shade);
      } else if (y >= 260 && y < 300 && std::abs(x - cx) < 90) {
        const std::uint8_t level = (x / 6) % 2 == 0 ? 200 : 90;
        p[0] = p[1] = p[2] = level;
      }
    }
  }
  return frame;
}

TEST(JfifEncoderTest, WritesExactlyTheFrameLayout) {
  const std::vector<std::uint8_t> stream = EncodeJfif(SyntheticFrame());
  EXPECT_TRUE(test::FollowsFrameLayout(stream));
}

TEST(JfifEncoderTest, DecodesCloseToThePictureAndBlackFarFromItExactlyBlack) {
  const RgbPicture frame = SyntheticFrame();
  const RgbImage decoded = DecodeJpegRgb(EncodeJfif(frame));
  ASSERT_EQ(decoded.width, kFrameWidth);
  ASSERT_EQ(decoded.height, kFrameHeight);
  double error = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      for (int c = 0; c < 3; ++c) error += std::abs(decoded.At(x, y)[c] - frame.At(x, y)[c]);
    }
  }
  EXPECT_LT(error / (kFrameWidth * kFrameHeight * 3), 2.0);
  // Rows 0..63 and the strip are black in the picture, 16 or more pixels from anything drawn.
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (y >= 64 && (x < 250 || x > 268)) continue;
      const std::uint8_t* p = decoded.At(x, y);
      ASSERT_EQ(p[0] | p[1] | p[2], 0) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST(JfifEncoderTest, SamePictureGivesTheSameBytes) {
  const RgbPicture frame = SyntheticFrame();
  const std::vector<std::uint8_t> first = EncodeJfif(frame);
  EXPECT_EQ(EncodeJfif(frame), first);
  RgbPicture changed = frame;
  changed.At(120, 150)[0] ^= 0x40;
  EXPECT_NE(EncodeJfif(changed), first);
}

TEST(JfifEncoderTest, RefusesAPictureWhoseSizeDoesNotAddUp) {
  RgbPicture frame = SyntheticFrame();
  frame.rgb.pop_back();
  EXPECT_THROW(EncodeJfif(frame), EncodeError);
  EXPECT_THROW(EncodeJfif(RgbPicture()), EncodeError);
}

}  // namespace
}  // namespace orvinade::tools
