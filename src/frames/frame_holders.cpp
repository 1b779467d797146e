/*
 * Ties the holder names to the JPEG streams in one fixed table and derives a holder's name from
 * its frame number. The table's order is not the frame order, so a position in it says nothing
 * reliable about the frame.
 */
#include "frames/frame_holders.hpp"

#include <array>
#include <string>

#include "frames/frame_count.hpp"
#include "frames/frame_streams.hpp"

namespace orvinade {
namespace {

// Names count from 1 and frames from 0: "Image24" takes kFrameStreams[23].
FrameHolder Holder(std::string_view name, int frame) {
  return {name, kFrameStreams[static_cast<std::size_t>(frame)]};
}

}  // namespace

// The array is built at the first call and lives until the program ends, so the returned span
// stays valid between calls.
std::span<const FrameHolder> FrameHolders() {
  // The description's order; frames 10, 11 and 12 stand as Image12, Image11, Image13.
  static const std::array<FrameHolder, kFrameCount> holders = {
      Holder("Image24", 23), Holder("Image23", 22), Holder("Image22", 21), Holder("Image21", 20),
      Holder("Image20", 19), Holder("Image19", 18), Holder("Image18", 17), Holder("Image17", 16),
      Holder("Image16", 15), Holder("Image15", 14), Holder("Image14", 13), Holder("Image12", 11),
      Holder("Image11", 10), Holder("Image13", 12), Holder("Image10", 9),  Holder("Image9", 8),
      Holder("Image8", 7),   Holder("Image7", 6),   Holder("Image6", 5),   Holder("Image5", 4),
      Holder("Image4", 3),   Holder("Image3", 2),   Holder("Image2", 1),   Holder("Image1", 0),
  };
  return holders;
}

std::string HolderNameOfFrame(int i) {
  return "Image" + std::to_string(i + 1);
}

}  // namespace orvinade
