// The threads besides the main one that decode the frames: one for each core the process may run
// on, started as the process starts.
#pragma once

#include <memory>

#include "desktop/decode_pool.hpp"

namespace orvinade::desktop {

// The cores this process may run on (taskset, cgroups or a container may have narrowed them down
// from the machine's), at most twelve: two frames a worker, for more start slower than they
// decode. Where that leaves a core free, the main thread decodes too. The others' load is not
// counted: on a busy machine each thread gets its share of a core, so fewer threads only get less.
unsigned DecodeWorkers();

// Starts that many workers now, before the display is reached, where there are three or more:
// their start then overlaps the connection's round trips instead of holding up the decodes. Until
// their jobs come they wait and use no processor.
void StartDecodeWorkers();

// The workers StartDecodeWorkers started, or new ones where it was not called; the caller's from
// now on.
std::unique_ptr<DecodePool> TakeDecodeWorkers();

}  // namespace orvinade::desktop
