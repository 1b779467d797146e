// The committed frame files as the frame-set tests read them: raw streams and decoded pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "frames/frame_count.hpp"
#include "frames/jpeg_decoder.hpp"

namespace orvinade::test {

using orvinade::kFrameCount;

// assets/frames/frameNN.jpg of the source tree.
std::filesystem::path FramePath(int index);

std::vector<std::uint8_t> ReadFrameStream(int index);

// Frame `index` decoded to RGB, decoded once per test run.
const RgbImage& DecodedFrame(int index);

}  // namespace orvinade::test
