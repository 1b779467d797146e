// Encoding of a composed frame as the baseline JFIF stream the viewer carries.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rgb_picture.hpp"

namespace orvinade::tools {

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Baseline sequential, 8-bit YCbCr with luminance sampled 2 x 2 and chrominance 1 x 1, one
// interleaved scan, no restart interval, JFIF 1.01 at 96 x 96 dpi and no other marker segment;
// the Annex K quantisation tables at half strength (quality 75) and the Annex K typical Huffman
// tables. The same picture always gives the same bytes.
std::vector<std::uint8_t> EncodeJfif(const RgbPicture& picture);

}  // namespace orvinade::tools
