// The file a frame goes to the server in: what is written, whole or a band at a time, is what a
// reader of the file finds, the rest stays zero, black pages are left out wherever the bands
// split them, and a frame larger than its file or written out of order is refused.
#include "desktop/frame_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

namespace orvinade::desktop {
namespace {

std::vector<std::uint8_t> ReadAll(const FrameFile& file) {
  EXPECT_GE(file.fd(), 0);
  std::vector<std::uint8_t> bytes(file.size() + 16, 0xEE);
  const ssize_t got = pread(file.fd(), bytes.data(), bytes.size(), 0);
  EXPECT_GE(got, 0);
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

// Depth 24 on a least-significant-byte-first server: the fourth byte of each pixel is padding.
constexpr std::array<std::uint8_t, 8> kColour = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
constexpr std::size_t kPage = 4096;

TEST(FrameFile, AReaderFindsWhatWasWrittenAndZerosBehindIt) {
  // More than one write of the kernel's may take at once on some systems, and a part page.
  const std::size_t size = 512 * 384 * 4 + 3000;
  FrameFile file(size);
  std::vector<std::uint8_t> frame(512 * 384 * 4 + 1000);
  std::iota(frame.begin(), frame.end(), std::uint8_t{1});
  file.Write(0, frame, kColour);
  const std::vector<std::uint8_t> read = ReadAll(file);
  ASSERT_EQ(read.size(), size);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), read.begin()));
  EXPECT_TRUE(std::all_of(read.begin() + static_cast<std::ptrdiff_t>(frame.size()), read.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST(FrameFile, BlackPagesAreLeftAsZerosAndEveryOtherPageIsWritten) {
  // Black pixels as the decoder writes them, with the padding byte set.
  const std::vector<std::uint8_t> black_pixel = {0, 0, 0, 0xFF};
  const struct {
    const char* what;
    std::size_t page;  // the one page that is not black, of four
    std::size_t at;    // and its one coloured byte
  } cases[] = {
      {"a colour in the first byte of a page", 1, 0},
      {"a colour in the last byte of a page", 2, kPage - 2},
      {"only the last page", 3, 17},
      {"only the first page", 0, kPage - 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> frame(4 * kPage);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = black_pixel[i % 4];
    frame[c.page * kPage + c.at] = 0x01;
    FrameFile file(frame.size());
    file.Write(0, frame, kColour);
    const std::vector<std::uint8_t> read = ReadAll(file);
    ASSERT_EQ(read.size(), frame.size());
    for (std::size_t page = 0; page < 4; ++page) {
      const auto begin = static_cast<std::ptrdiff_t>(page * kPage);
      const auto end = begin + static_cast<std::ptrdiff_t>(kPage);
      if (page == c.page) {
        EXPECT_TRUE(std::equal(read.begin() + begin, read.begin() + end, frame.begin() + begin))
            << "page " << page << " is not what was written";
      } else {
        EXPECT_TRUE(std::all_of(read.begin() + begin, read.begin() + end,
                                [](std::uint8_t b) { return b == 0; }))
            << "black page " << page << " was written";
      }
    }
  }
}

// Bands of rows that split pages anywhere, as rows of 16-bit pixels or odd widths do: whatever
// the split, the file reads as the frame, and a black page is left out even across two bands.
TEST(FrameFile, BandsAddUpToTheFrameWhereverTheySplitAPage) {
  const std::vector<std::uint8_t> black_pixel = {0, 0, 0, 0xFF};
  std::vector<std::uint8_t> frame(6 * kPage);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = black_pixel[i % 4];
  // Pages 0, 2 and 5 have colour, at their edges; 1, 3 and 4 are black.
  frame[0] = 9;
  frame[3 * kPage - 2] = 9;
  frame[2 * kPage] = 9;
  frame[6 * kPage - 4] = 9;
  const struct {
    const char* what;
    std::size_t band;
  } cases[] = {
      {"one write", 6 * kPage},      {"page-sized bands", kPage},
      {"bands of 3000 bytes", 3000}, {"bands of 1028 bytes, not a multiple of 8", 1028},
      {"bands of 12 bytes", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameFile file(frame.size() + 100);
    for (std::size_t at = 0; at < frame.size(); at += c.band) {
      const std::size_t n = std::min(c.band, frame.size() - at);
      file.Write(at, std::span(frame).subspan(at, n), kColour);
    }
    const std::vector<std::uint8_t> read = ReadAll(file);
    ASSERT_EQ(read.size(), frame.size() + 100);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const std::size_t page = i / kPage;
      const bool black_page = page == 1 || page == 3 || page == 4;
      // Every colour bit is there; a black page was never written, padding bytes included.
      ASSERT_EQ(read[i] & kColour[i % 8], frame[i] & kColour[i % 8]) << "byte " << i;
      if (black_page) {
        ASSERT_EQ(read[i], 0) << "byte " << i << " of black page " << page;
      }
    }
  }
}

TEST(FrameFile, AFrameLargerThanItsFileIsRefusedAndBytesAreWrittenInOrderOnce) {
  FrameFile small(kPage);
  EXPECT_THROW(small.Write(0, std::vector<std::uint8_t>(kPage + 1, 1), kColour),
               std::runtime_error);
  EXPECT_THROW(small.Write(kPage - 8, std::vector<std::uint8_t>(16, 1), kColour),
               std::runtime_error);
  const std::vector<std::uint8_t> read = ReadAll(small);
  ASSERT_EQ(read.size(), kPage);
  EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](std::uint8_t b) { return b == 0; }));
  FrameFile file(kPage);
  file.Write(0, std::vector<std::uint8_t>(16, 1), kColour);
  file.Write(16, std::vector<std::uint8_t>(16, 1), kColour);
  // Another frame over it would find the first one's pages where it leaves its black ones out.
  EXPECT_THROW(file.Write(0, std::vector<std::uint8_t>(16, 2), kColour), std::logic_error);
  EXPECT_THROW(file.Write(31, std::vector<std::uint8_t>(16, 2), kColour), std::logic_error);
}

}  // namespace
}  // namespace orvinade::desktop
