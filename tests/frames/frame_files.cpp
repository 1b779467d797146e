// Loading of the committed frame files; ORVINADE_FRAME_DIR comes from the build.
#include "frame_files.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace orvinade::test {

// Turns a frame index into a file name, the file into bytes and the bytes into a picture, which
// DecodedFrame keeps so that later calls for the same index skip the reading and decoding.
std::filesystem::path FramePath(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "frame%02d.jpg", index);
  return std::filesystem::path(ORVINADE_FRAME_DIR) / name;
}

std::string FrameCaseName(const ::testing::TestParamInfo<int>& info) {
  char name[16];
  std::snprintf(name, sizeof name, "Frame%02d", info.param);
  return name;
}

std::vector<std::uint8_t> ReadFrameStream(int index) {
  const std::filesystem::path path = FramePath(index);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const RgbImage& DecodedFrame(int index) {
  static std::array<std::unique_ptr<RgbImage>, kFrameCount> cache;
  // at() throws std::out_of_range for an index outside 0..kFrameCount - 1; a negative one wraps to
  // a huge value. If decoding throws, the slot stays empty and the next call tries again.
  std::unique_ptr<RgbImage>& slot = cache.at(static_cast<std::size_t>(index));
  if (!slot) slot = std::make_unique<RgbImage>(DecodeJpegRgb(ReadFrameStream(index)));
  return *slot;
}

}  // namespace orvinade::test
