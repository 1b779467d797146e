// The frame table `frames`: 24 shared references to the holders' pictures, in frame order.
#pragma once

#include <array>
#include <cstdint>

#include "frames/frame_count.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {

class FrameTable {
 public:
  // The checked lookup `frames(i)`: an index that is not 0…23 (read as unsigned) throws
  // std::out_of_range, so no empty entry or other frame is ever handed out in its place.
  const PictureRef& operator()(std::int32_t i) const;

  // Fills entry i; used by LoadFrames alone.
  void Fill(std::int32_t i, PictureRef picture);

 private:
  std::array<PictureRef, kFrameCount> entries_;
};

}  // namespace orvinade
