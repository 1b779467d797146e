// What a running program has started: its threads and the processes it forked, read from /proc
// or from a trace of its process calls. Reads only; it never signals or waits for the processes
// it looks at.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace orvinade::bench {

// Threads of process `pid` (entries of its task folder); 0 once it is gone.
int ThreadCount(pid_t pid);

// Processes other than `pid` whose parent is `pid` or that are in the process group `pid` leads,
// so that a grandchild still in the group counts too.
std::set<pid_t> ChildrenOf(pid_t pid);

// What a program started, read from `strace -f -e trace=process` output: a short-lived child is
// seen here however briefly it lived.
struct StartedProcesses {
  int processes = 0;  // forks, vforks and clones that made a process rather than a thread
  int execs = 0;      // execve calls after the program's own, failed ones included
};
StartedProcesses ParseProcessTrace(const std::string& trace);

}  // namespace orvinade::bench
