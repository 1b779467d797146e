/*
 * Reads and fills the frame table through one shared index check, which throws before an entry is
 * touched.
 */
#include "frames/frame_table.hpp"

#include <stdexcept>
#include <string>

namespace orvinade {
namespace {

std::size_t CheckedIndex(std::int32_t i) {
  // As unsigned, a negative index becomes a huge one, so one comparison covers both ends: -1 turns
  // into 4294967295, far above 23.
  if (static_cast<std::uint32_t>(i) >= static_cast<std::uint32_t>(kFrameCount)) {
    throw std::out_of_range("frame index " + std::to_string(i) + " is outside 0-" +
                            std::to_string(kFrameCount - 1));
  }
  return static_cast<std::size_t>(i);
}

}  // namespace

const PictureRef& FrameTable::operator()(std::int32_t i) const {
  return entries_[CheckedIndex(i)];
}

void FrameTable::Fill(std::int32_t i, PictureRef picture) {
  entries_[CheckedIndex(i)] = std::move(picture);
}

}  // namespace orvinade
