// The processes the end-to-end tests start: the X server, the viewer and the xdotool runs. Each
// child gets a process group of its own and is killed with the test process, so nothing it starts
// outlives a failed or aborted test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvinade::e2e {

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
  std::string Describe() const;
};

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH
    EnvChanges env;
    bool capture_stderr = false;  // into a private file, read back with Stderr()
    int inherit_fd = -1;          // one more descriptor the child keeps open
  };

  // Forks and execs; throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const Options& options);
  ~ChildProcess();  // kills the whole group if it still runs, and reaps the child
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status once the child has ended within `timeout`, else nullopt.
  std::optional<ExitStatus> WaitFor(std::chrono::milliseconds timeout);
  bool Running() { return !WaitFor(std::chrono::milliseconds(0)).has_value(); }

  // SIGKILL to the child's process group, then reap.
  void Kill();
  // Sends `signal` to the child alone, not to its group.
  void Signal(int signal);
  // The processes other than the child itself that are its children or in its group now.
  std::vector<pid_t> OtherProcesses() const;
  // Whether some other process of the child's group was still there when the child was reaped;
  // such stragglers are killed then, so this is the only account of them.
  bool LeftProcessesBehind() const { return left_behind_; }
  // SIGTERM, so that the child can clean up after itself; Kill() if it is still there after
  // `grace`.
  void Terminate(std::chrono::milliseconds grace);

  // What the child wrote to stderr so far, from byte `from` on (empty unless captured).
  std::string Stderr(std::size_t from = 0) const;

  // Resident set size from /proc/<pid>/status, in KiB; nullopt once the child is gone.
  std::optional<long> ResidentKiB() const;
  // The largest resident set size so far, in KiB; nullopt once the child is gone.
  std::optional<long> PeakResidentKiB() const;

 private:
  std::optional<long> StatusKiB(const char* field) const;

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  int stderr_fd_ = -1;
  bool left_behind_ = false;
};

// Runs a short helper program to its end; throws when it cannot start, fails or overruns.
void RunTool(const std::vector<std::string>& argv, const EnvChanges& env,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace orvinade::e2e
