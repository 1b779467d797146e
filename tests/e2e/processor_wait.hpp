// How long a process has waited for a processor: the time its threads spent runnable but not
// running, as the kernel keeps it in /proc/PID/task/TID/schedstat; and the rule by which the
// tests' waits are stretched by it. It reads those files and nothing else.
#pragma once

#include <sys/types.h>

#include <optional>

namespace orvinade::e2e {

// Seconds, summed over the process's threads; nullopt once the process is gone.
std::optional<double> ProcessorWait(pid_t pid);

// Whether a wait of `timeout` seconds begun at `start` is over at `now`, stretched by the
// `held_up` seconds the watched processes have waited for a processor since, up to three times
// its own length: a busy machine delays the verdict instead of deciding it.
bool WaitOver(double now, double start, double timeout, double held_up);

}  // namespace orvinade::e2e
