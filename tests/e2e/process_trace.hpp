// What strace -f saw of the viewer's processes, for the no-other-process tests: its execve calls,
// forks and the clones that make processes rather than threads, read from strace's output file, and
// the viewer found as the tracer's one child, its threads and its mappings. It reads files and
// makes the tracer's own; it judges nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvinade::e2e {

// The tracer to put before the viewer, writing to `path`.
std::vector<std::string> StracePrefix(const std::string& path);

// An empty file of its own in the temporary folder for the tracer to write to, removed with this
// object; path() is empty where none could be made.
class TraceFile {
 public:
  TraceFile();
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ProcessTrace {
  std::vector<std::string> execs;  // the lines, in order
  std::vector<long> exec_pids;
  std::vector<std::string> forks;
  std::vector<std::string> process_clones;  // clones without CLONE_THREAD
  bool ended = false;                       // the viewer's exit with status 0 is in it
};

ProcessTrace ReadProcessTrace(const std::string& path, long viewer);

// The one child of `pid` (the viewer under its tracer); nothing while there is none or several.
std::optional<long> OnlyChildOf(long pid);

// The threads of `pid` now.
std::vector<long> Threads(long pid);

// What is mapped into `pid` now, as /proc/PID/maps lists it; empty once it is gone.
std::string MemoryMaps(long pid);

}  // namespace orvinade::e2e
