// LoadFrames: fills the frame table from the holders, by name, and keeps the window answering
// while it does so.
#include "frames/frame_holders.hpp"
#include "shell/viewer_window.hpp"

namespace orvinade {

void Form1::LoadFrames() {
  frames.Fill(0, toolkit_.HolderPicture(HolderNameOfFrame(0)));
  toolkit_.ShowPicture(frames(0));
  for (int i = 1; i < kFrameCount; ++i) {
    frames.Fill(i, toolkit_.HolderPicture(HolderNameOfFrame(i)));
    toolkit_.PumpEvents();
  }
}

}  // namespace orvinade
