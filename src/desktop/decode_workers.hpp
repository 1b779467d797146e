// How many threads decode the frames: one for each core the process may run on.
#pragma once

namespace orvinade::desktop {

// The cores this process may run on (taskset, cgroups or a container may have narrowed them down
// from the machine's), at most twelve: two frames a worker, and more start slower than they
// decode. The decodes are most of the start-up, and the main thread and the display server wait
// meanwhile.
unsigned DecodeWorkers();

}  // namespace orvinade::desktop
