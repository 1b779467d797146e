/*
 * Fills the table in index order; handlers run by a pump in the loop may find later entries still
 * unfilled.
 */
#include "frames/load_frames.hpp"

#include "frames/frame_holders.hpp"

namespace orvinade {

void LoadFrames(FrameTable& frames, Toolkit& toolkit) {
  frames.Fill(0, toolkit.HolderPicture(HolderNameOfFrame(0)));
  toolkit.ShowPicture(frames(0));
  for (int i = 1; i < kFrameCount; ++i) {
    frames.Fill(i, toolkit.HolderPicture(HolderNameOfFrame(i)));
    toolkit.PumpEvents();
  }
}

}  // namespace orvinade
