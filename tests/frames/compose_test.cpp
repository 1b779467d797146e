// Tests of the stereo composition and of PPM reading on small synthetic eye views, before any
// JPEG coding is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "rgb_picture.hpp"
#include "stereo_frame.hpp"

namespace orvinade::tools {
namespace {

// Checks ComposeStereoFrame and ParsePpm on pictures and files built in memory. EyeView paints
// views whose lit pixels identify themselves, and the first composition test works out, for each
// frame pixel, which eye and column it must come from and compares the two through Pixel. The
// refusal tests run over tables of bad input and expect a particular exception type. The PPM tests
// assemble a header with Bytes, append samples and compare what the parser returns.
constexpr int kViewWidth = 320;

// An eye view as POV-Ray would give it: black, with a lit "model" that reaches every edge of
// the view (so that its windows cut it) and black holes inside it. Each lit pixel tells its own
// position and eye, so a misplaced copy cannot go unnoticed.
RgbPicture EyeView(int eye_tag) {
  RgbPicture view(kViewWidth, kFrameHeight);
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      // The holes are 16 x 16 tiles in diagonal rows: (0, 0) and (48, 0) fall in holes, (16, 0)
      // and (32, 0) are lit.
      const bool hole = (x / 16 + y / 16) % 3 == 0;
      if (hole) continue;
      std::uint8_t* p = view.At(x, y);
      // Adding 1 keeps the red and green of a lit pixel off 0. They repeat after 255 columns or
      // rows, so blue adds 1 for the second stretch of columns and 2 for that of rows: (300, 260)
      // with tag 100 becomes (46, 6, 103). The tags 100 and 200 are more than 3 apart, so the two
      // eyes share no blue value.
      p[0] = static_cast<std::uint8_t>(1 + x % 255);
      p[1] = static_cast<std::uint8_t>(1 + y % 255);
      p[2] = static_cast<std::uint8_t>(eye_tag + x / 255 + 2 * (y / 255));
    }
  }
  return view;
}

std::vector<std::uint8_t> Pixel(const RgbPicture& picture, int x, int y) {
  const std::uint8_t* p = picture.At(x, y);
  return {p[0], p[1], p[2]};
}

class ComposeWindowsTest : public testing::TestWithParam<EyeWindows> {};

TEST_P(ComposeWindowsTest, CopiesEachWindowIntoItsHalfAndLeavesTheStripBlack) {
  const EyeWindows windows = GetParam();
  const RgbPicture left_eye = EyeView(100);
  const RgbPicture right_eye = EyeView(200);
  const RgbPicture frame = ComposeStereoFrame(left_eye, right_eye, windows);
  ASSERT_EQ(frame.width, kFrameWidth);
  ASSERT_EQ(frame.height, kFrameHeight);
  ASSERT_EQ(frame.rgb.size(), static_cast<std::size_t>(kFrameWidth * kFrameHeight * 3));
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      std::vector<std::uint8_t> expected{0, 0, 0};
      if (x < kLeftHalfEnd) {
        expected = Pixel(right_eye, windows.right_eye_first + x, y);  // crossed: right eye left
      } else if (x >= kRightHalfBegin) {
        // With left_eye_first at 73, frame column 269 must show the left view's column 73, and
        // frame column 511 its column 315.
        expected = Pixel(left_eye, windows.left_eye_first + x - kRightHalfBegin, y);
      }
      ASSERT_EQ(Pixel(frame, x, y), expected) << "frame pixel (" << x << ", " << y << ")";
    }
  }
}

// White views make one stray or one unfilled column visible, which the holes of EyeView could
// hide. The strip is written as 250 and 268 rather than by the named constants, so changing those
// constants fails here, though the test above would follow them.
TEST_P(ComposeWindowsTest, FullyLitViewsStillLeaveColumns250To268ExactlyBlack) {
  RgbPicture lit(kViewWidth, kFrameHeight);
  std::fill(lit.rgb.begin(), lit.rgb.end(), std::uint8_t{255});
  const RgbPicture frame = ComposeStereoFrame(lit, lit, GetParam());
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool strip = x >= 250 && x <= 268;
      const std::vector<std::uint8_t> expected =
          strip ? std::vector<std::uint8_t>{0, 0, 0} : std::vector<std::uint8_t>{255, 255, 255};
      ASSERT_EQ(Pixel(frame, x, y), expected) << "frame pixel (" << x << ", " << y << ")";
    }
  }
}

// The render script's windows, and windows pushed to either edge of the views.
INSTANTIATE_TEST_SUITE_P(Windows, ComposeWindowsTest,
                         testing::Values(EyeWindows{0, 73}, EyeWindows{70, 0},
                                         EyeWindows{kViewWidth - kLeftHalfWidth,
                                                    kViewWidth - kRightHalfWidth},
                                         EyeWindows{13, 41}),
                         [](const testing::TestParamInfo<EyeWindows>& param_info) {
                           // GoogleTest allows only letters, digits and underscores in a case
                           // name, and each must be unique: EyeWindows{70, 0} becomes
                           // RightEyeFrom70LeftEyeFrom0.
                           return "RightEyeFrom" +
                                  std::to_string(param_info.param.right_eye_first) + "LeftEyeFrom" +
                                  std::to_string(param_info.param.left_eye_first);
                         });

// The sizes list the left view first, while windows begins with the right eye's column, so {71, 0}
// moves the right window.
struct BadComposition {
  std::string name;
  int left_width, left_height, right_width, right_height;
  EyeWindows windows;
};

class ComposeRefusesTest : public testing::TestWithParam<BadComposition> {};

TEST_P(ComposeRefusesTest, RefusesWindowsThatDoNotFitTheViews) {
  const BadComposition& c = GetParam();
  const RgbPicture left_eye(c.left_width, c.left_height);
  const RgbPicture right_eye(c.right_width, c.right_height);
  EXPECT_THROW(ComposeStereoFrame(left_eye, right_eye, c.windows), std::invalid_argument);
}

// Each case is one column or row past a limit. A right window is 250 columns wide, so starting at
// 71 it would need 321 columns of 320; a left window is 243 wide, so starting at 78 does the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeRefusesTest,
    testing::Values(BadComposition{"RightWindowBeforeFirstColumn", 320, 384, 320, 384, {-1, 0}},
                    BadComposition{"RightWindowPastLastColumn", 320, 384, 320, 384, {71, 0}},
                    BadComposition{"LeftWindowBeforeFirstColumn", 320, 384, 320, 384, {0, -1}},
                    BadComposition{"LeftWindowPastLastColumn", 320, 384, 320, 384, {0, 78}},
                    BadComposition{"RightViewTooNarrow", 320, 384, 249, 384, {0, 0}},
                    BadComposition{"LeftViewTooNarrow", 242, 384, 320, 384, {0, 0}},
                    BadComposition{"LeftViewTooShort", 320, 383, 320, 384, {0, 0}},
                    BadComposition{"RightViewTooTall", 320, 384, 320, 385, {0, 0}}),
    [](const testing::TestParamInfo<BadComposition>& param_info) { return param_info.param.name; });

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(PpmTest, ReadsPovRayOutputWithHeaderComments) {
  std::vector<std::uint8_t> file =
      Bytes("P6\n# Software: POV-Ray 3.7\n# Render Date: whenever\n3 2\n# one more\n255\n");
  const std::vector<std::uint8_t> samples = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                             10, 11, 12, 13, 14, 15, 16, 17, 255};
  file.insert(file.end(), samples.begin(), samples.end());
  const RgbPicture picture = ParsePpm(file);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.rgb, samples);
  EXPECT_EQ(Pixel(picture, 2, 1), (std::vector<std::uint8_t>{16, 17, 255}));
}

TEST(PpmTest, SampleBytesThatLookLikeWhiteSpaceAreData) {
  // The first sample is a newline byte: only one white-space byte may follow maxval.
  std::vector<std::uint8_t> file = Bytes("P6 1 1 255\n");
  // A parser that skipped all white space after 255 would lose the first two samples and could
  // take '#' for the start of a comment.
  file.insert(file.end(), {'\n', ' ', '#'});
  EXPECT_EQ(ParsePpm(file).rgb, (std::vector<std::uint8_t>{'\n', ' ', '#'}));
}

struct BadPpm {
  std::string name;
  std::string text;
};

class PpmRefusesTest : public testing::TestWithParam<BadPpm> {};

TEST_P(PpmRefusesTest, RefusesFilesItCannotReadExactly) {
  EXPECT_THROW(ParsePpm(Bytes(GetParam().text)), PpmError);
}

// SixteenBitSamples carries the six bytes its one pixel needs, so it is refused for its maxval and
// not for its length; TruncatedSamples has five bytes of six.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpmRefusesTest,
    testing::Values(BadPpm{"Empty", ""}, BadPpm{"AsciiPixmap", "P3\n1 1\n255\n1 2 3\n"},
                    BadPpm{"Graymap", "P5\n1 1\n255\nx"},
                    BadPpm{"SixteenBitSamples", "P6\n1 1\n65535\nabcdef"},
                    BadPpm{"MissingHeight", "P6\n1\n"}, BadPpm{"ZeroWidth", "P6\n0 1\n255\n"},
                    BadPpm{"TruncatedSamples", "P6\n2 1\n255\nabcde"},
                    BadPpm{"NoSeparatorAfterMaxval", "P6\n1 1\n255"}),
    [](const testing::TestParamInfo<BadPpm>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvinade::tools
