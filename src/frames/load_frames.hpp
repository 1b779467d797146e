// LoadFrames, the first step of the window's activation: it fills the frame table from the
// holders by name, shows frame 0 and keeps the window answering meanwhile.
#pragma once

#include "frames/frame_table.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {

// frames(0) from Image1, shown at once; then frames(i) from Image(i + 1) for i = 1…23, each
// followed by one event pump.
void LoadFrames(FrameTable& frames, Toolkit& toolkit);

}  // namespace orvinade
