// A picture read back from a window, as packed RGB rows; what the frame matcher and the tests look
// at, free of any X11 type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvinade::e2e {

// The window's own pixels as packed RGB rows.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           3;
  }
  const std::uint8_t* At(int x, int y) const { return rgb.data() + Offset(x, y); }
  std::uint8_t* At(int x, int y) { return rgb.data() + Offset(x, y); }
};

}  // namespace orvinade::e2e
