// The RGB picture the frame tools pass around, and reading of the binary PPM (P6) files that
// POV-Ray writes for each eye view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace orvinade::tools {

// Tightly packed 8-bit RGB rows, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

  RgbPicture() = default;
  RgbPicture(int w, int h);  // all black

  std::uint8_t* At(int x, int y) { return rgb.data() + Offset(x, y); }
  const std::uint8_t* At(int x, int y) const { return rgb.data() + Offset(x, y); }

 private:
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           3;
  }
};

class PpmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a binary PPM with maxval 255; header comments (POV-Ray writes several) are skipped.
// Throws PpmError for anything else.
RgbPicture ParsePpm(std::span<const std::uint8_t> bytes);

RgbPicture ReadPpmFile(const std::filesystem::path& path);

}  // namespace orvinade::tools
