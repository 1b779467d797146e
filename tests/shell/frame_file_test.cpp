// The file a frame goes to the server in: what is written is what a reader of the file finds,
// the rest stays zero, and a frame larger than its file is refused instead of cut.
#include "x11/frame_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace orvinade::x11 {
namespace {

std::vector<std::uint8_t> ReadAll(const FrameFile& file) {
  const int fd = file.DuplicateFd();
  EXPECT_GE(fd, 0);
  std::vector<std::uint8_t> bytes(file.size() + 16, 0xEE);
  const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
  close(fd);
  EXPECT_GE(got, 0);
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

TEST(FrameFile, AReaderOfTheFileFindsWhatWasWrittenAndZerosBehindIt) {
  // Larger than one write of the kernel's may take at once on some systems.
  const std::size_t size = 512 * 384 * 4 + 4096;
  const FrameFile file(size);
  std::vector<std::uint8_t> frame(512 * 384 * 4);
  std::iota(frame.begin(), frame.end(), std::uint8_t{1});
  file.Write(frame);
  const std::vector<std::uint8_t> read = ReadAll(file);
  ASSERT_EQ(read.size(), size);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), read.begin()));
  EXPECT_TRUE(std::all_of(read.begin() + static_cast<std::ptrdiff_t>(frame.size()), read.end(),
                          [](std::uint8_t b) { return b == 0; }));
  // A second write replaces the first from the start.
  const std::vector<std::uint8_t> shorter(100, 7);
  file.Write(shorter);
  const std::vector<std::uint8_t> again = ReadAll(file);
  EXPECT_EQ(again[99], 7);
  EXPECT_EQ(again[100], frame[100]);
}

TEST(FrameFile, AFrameLargerThanItsFileIsRefused) {
  const FrameFile file(4096);
  const std::vector<std::uint8_t> frame(4097, 1);
  EXPECT_THROW(file.Write(frame), std::runtime_error);
  const std::vector<std::uint8_t> read = ReadAll(file);
  ASSERT_EQ(read.size(), 4096u);
  EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace orvinade::x11
