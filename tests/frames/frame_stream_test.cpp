// Tests of the 24 committed frame streams as JPEG files: the coding rules and the picture size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_files.hpp"
#include "frames/frame_holders.hpp"
#include "frames/frame_streams.hpp"
#include "jfif_layout.hpp"

namespace orvinade::test {
namespace {

class FrameStreamTest : public testing::TestWithParam<int> {};

TEST_P(FrameStreamTest, HasExactlyTheExpectedSegments) {
  const std::vector<std::uint8_t> stream = ReadFrameStream(GetParam());
  EXPECT_TRUE(FollowsFrameLayout(stream)) << FramePath(GetParam());
}

// The program carries the committed files themselves, in frame order, each on its own holder.
TEST_P(FrameStreamTest, IsEmbeddedByteForByteAndCarriedByItsHolder) {
  const int frame = GetParam();
  const std::vector<std::uint8_t> file = ReadFrameStream(frame);
  const auto embedded = kFrameStreams[static_cast<std::size_t>(frame)];
  EXPECT_TRUE(std::equal(file.begin(), file.end(), embedded.begin(), embedded.end()))
      << FramePath(frame) << " differs from embedded stream " << frame;

  const std::string holder_name = HolderNameOfFrame(frame);
  int carriers = 0;
  for (const FrameHolder& holder : FrameHolders()) {
    if (holder.name != holder_name) continue;
    ++carriers;
    EXPECT_TRUE(std::equal(file.begin(), file.end(), holder.stream.begin(), holder.stream.end()))
        << holder_name << " does not carry " << FramePath(frame);
  }
  EXPECT_EQ(carriers, 1) << holder_name;
}

TEST_P(FrameStreamTest, DecodesTo512By384) {
  const std::vector<std::uint8_t> stream = ReadFrameStream(GetParam());
  const JpegSize size = ReadJpegSize(stream);
  EXPECT_EQ(size.width, 512);
  EXPECT_EQ(size.height, 384);
  const RgbImage& picture = DecodedFrame(GetParam());
  EXPECT_EQ(picture.width, 512);
  EXPECT_EQ(picture.height, 384);
  EXPECT_EQ(picture.rgb.size(), std::size_t{512} * 384 * 3);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameStreamTest, testing::Range(0, kFrameCount), FrameCaseName);

// The layout check must reject what the rules forbid, or the test above proves nothing.
struct Tampering {
  const char* name;
  std::size_t offset;  // where the bytes go, counted from the start or the end
  bool from_end;
  bool replace;  // overwrite instead of insert
  std::vector<std::uint8_t> bytes;
};

class FrameLayoutRejectsTest : public testing::TestWithParam<Tampering> {};

TEST_P(FrameLayoutRejectsTest, RejectsTheTamperedStream) {
  std::vector<std::uint8_t> stream = ReadFrameStream(0);
  ASSERT_TRUE(FollowsFrameLayout(stream));
  const Tampering& t = GetParam();
  const auto at = stream.begin() +
                  static_cast<std::ptrdiff_t>(t.from_end ? stream.size() - t.offset : t.offset);
  if (t.replace) {
    std::copy(t.bytes.begin(), t.bytes.end(), at);
  } else {
    stream.insert(at, t.bytes.begin(), t.bytes.end());
  }
  EXPECT_FALSE(FollowsFrameLayout(stream));
}

// Offsets in the expected header: SOI at 0, APP0 at 2 (JFIF version at 11 and 12, density unit
// at 13, densities at 14 and 16, thumbnail size at 18), the first DQT at 20 (entries from 25).
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLayoutRejectsTest,
    testing::Values(Tampering{"Comment", 2, false, false, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'}},
                    Tampering{"RestartInterval", 20, false, false, {0xFF, 0xDD, 0, 4, 0, 16}},
                    Tampering{"ExifSegment", 20, false, false, {0xFF, 0xE1, 0, 4, 0, 0}},
                    Tampering{"JfifVersion102", 12, false, true, {0x02}},
                    Tampering{"NoDensityUnit", 13, false, true, {0x00}},
                    Tampering{"Density72", 15, false, true, {0x48}},
                    Tampering{"Thumbnail", 18, false, true, {0x01}},
                    Tampering{"OtherQuantisation", 25, false, true, {0x07}},
                    Tampering{"RestartMarkerInScan", 2, true, false, {0xFF, 0xD0}},
                    Tampering{"SecondScan", 2, true, false, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0}},
                    Tampering{"BytesAfterEoi", 0, true, false, {0x00}}),
    [](const testing::TestParamInfo<Tampering>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace orvinade::test
