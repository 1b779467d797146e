// What a running program has started, read from /proc: its threads and the processes it forked.
// Reads only; it never signals or waits for the processes it looks at.
#pragma once

#include <sys/types.h>

#include <set>

namespace orvinade::bench {

// Threads of process `pid` (entries of its task folder); 0 once it is gone.
int ThreadCount(pid_t pid);

// Processes other than `pid` whose parent is `pid` or that are in the process group `pid` leads,
// so that a grandchild still in the group counts too.
std::set<pid_t> ChildrenOf(pid_t pid);

}  // namespace orvinade::bench
