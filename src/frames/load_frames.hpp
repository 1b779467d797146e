// LoadFrames: the first step of the window's activation. It fills the frame table from the
// holders, by name, shows frame 0 and keeps the window answering while it does so. It uses three
// toolkit services (a holder's picture, showing a picture, the event pump) and knows nothing of
// the playback state or the handlers that may run inside its pumps.
#pragma once

#include "frames/frame_table.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {

// frames(0) from Image1, shown at once; then frames(i) from Image(i + 1) for i = 1…23, each
// followed by one event pump.
void LoadFrames(FrameTable& frames, Toolkit& toolkit);

}  // namespace orvinade
