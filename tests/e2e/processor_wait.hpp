// How long a process has waited for a processor: the time its threads spent runnable but not
// running, as the kernel keeps it in /proc/PID/task/TID/schedstat. It reads those files and
// nothing else.
#pragma once

#include <sys/types.h>

#include <optional>

namespace orvinade::e2e {

// Seconds, summed over the process's threads; nullopt once the process is gone.
std::optional<double> ProcessorWait(pid_t pid);

}  // namespace orvinade::e2e
