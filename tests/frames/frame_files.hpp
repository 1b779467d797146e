// The committed frame files as the frame-set tests read them: raw streams and decoded pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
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

// A case of a test over the frames named after its file: frame07.jpg is "Frame07".
std::string FrameCaseName(const ::testing::TestParamInfo<int>& info);

}  // namespace orvinade::test
