// Fork/exec with a private process group, a parent-death signal and optional stderr capture.
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvinade::e2e {
namespace {

// Starts from the test process's own environment and lays the changes over it. The map holds one
// entry per name, so a changed variable replaces the inherited one instead of standing beside it.
std::vector<std::string> BuildEnvironment(const EnvChanges& changes) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    // Splits at the first '=', so "A=b=c" is the variable A with the value "b=c". An entry without
    // '=' is dropped.
    if (eq != std::string::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) {
    std::string entry = name;
    entry += '=';
    entry += value;
    out.push_back(std::move(entry));
  }
  return out;
}

// The result points into `strings`, which must stay alive and unchanged until the exec. The
// closing null ends the array for execvpe.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// `code` means nothing without `exited`: exit(3) gives true and 3, a death by SIGKILL gives false
// and 9.
ExitStatus Decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.code = WTERMSIG(raw);
  }
  return status;
}

}  // namespace

std::string ExitStatus::Describe() const {
  return exited ? "exit status " + std::to_string(code)
                : "killed by signal " + std::to_string(code);
}

ChildProcess::ChildProcess(const Options& options) {
  if (options.argv.empty()) throw std::invalid_argument("no program to start");
  // The argument and environment arrays are built before the fork, so the child allocates no
  // memory between fork and exec, where another thread's heap lock could be held for good.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> envp = BuildEnvironment(options.env);
  std::vector<char*> argv_ptrs = Pointers(argv);
  std::vector<char*> envp_ptrs = Pointers(envp);

  if (options.capture_stderr) {
    std::string name = (std::filesystem::temp_directory_path() / "orvinade-e2e-XXXXXX").string();
    // mkostemp writes the final name over the X's in place.
    stderr_fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (stderr_fd_ < 0) throw std::runtime_error("cannot create a file for stderr");
    // The open descriptor keeps the unlinked file alive, so nothing is left on disk even if the
    // test process is killed.
    unlink(name.c_str());
  }
  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Makes the child the leader of a group whose id is its own pid, which is what kill(-pid_)
    // relies on.
    setpgid(0, 0);
    // Dies with the test process even when it is killed without running any destructor.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal only covers a parent that dies after prctl. If it died before that, the
    // child has a new parent by now and leaves by itself.
    if (getppid() != parent) _exit(127);
    // The copy dup2 makes lacks the close-on-exec flag, so stderr survives the exec while the
    // original descriptor does not.
    if (stderr_fd_ >= 0) dup2(stderr_fd_, STDERR_FILENO);
    // Descriptor flags belong to one process, so the parent's copy keeps its close-on-exec flag.
    if (options.inherit_fd >= 0) fcntl(options.inherit_fd, F_SETFD, 0);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // Returns only on failure. The program is looked up on the test process's PATH, not on one set
    // in `options.env`.
    execvpe(argv_ptrs[0], argv_ptrs.data(), envp_ptrs.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  // Also set here, so that a kill of the group right after fork cannot miss the child.
  setpgid(pid_, pid_);
  // With the parent's write end still open, the read below would never see the end of the pipe
  // after a successful exec.
  close(report[1]);
  int error = 0;
  const ssize_t got = read(report[0], &error, sizeof error);
  close(report[0]);
  // A whole int means that exec failed, ENOENT for a missing program for instance; a successful
  // exec gives 0 bytes.
  if (got == static_cast<ssize_t>(sizeof error)) {
    WaitFor(std::chrono::seconds(5));
    throw std::runtime_error("cannot start " + options.argv[0] + ": " + std::strerror(error));
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      stderr_fd_(other.stderr_fd_),
      left_behind_(other.left_behind_) {
  // A pid of -1 turns Kill() in the moved-from object's destructor into a no-op, so the child
  // lives on under its new owner.
  other.pid_ = -1;
  other.stderr_fd_ = -1;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

// Polls every 2 ms. The status is stored at the reaping and returned by later calls, since a
// reaped pid may be given to another process.
std::optional<ExitStatus> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = Decode(raw);
      // Anything the child left behind in its group goes with it, but is noted first.
      left_behind_ = kill(-pid_, 0) == 0;
      kill(-pid_, SIGKILL);
      return status_;
    }
    if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    // Checked after waitpid, so a timeout of zero still polls once, as Running() needs.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || status_) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int raw = 0;
  // Blocks until the child is reaped, starting over when a signal interrupts the wait.
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = Decode(raw);
}

void ChildProcess::Signal(int signal) {
  if (pid_ <= 0 || status_) return;
  kill(pid_, signal);
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGTERM);
  if (!WaitFor(grace)) Kill();
}

// pread leaves the file offset alone. The child's stderr shares that offset, so a plain seek and
// read would move the place where the child writes next.
std::string ChildProcess::Stderr(std::size_t from) const {
  if (stderr_fd_ < 0) return {};
  std::string out;
  char buffer[4096];
  auto at = static_cast<off_t>(from);
  for (;;) {
    const ssize_t got = pread(stderr_fd_, buffer, sizeof buffer, at);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return out;
}

std::vector<pid_t> ChildProcess::OtherProcesses() const {
  std::vector<pid_t> found;
  if (pid_ <= 0 || status_) return found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // gone meanwhile
    // After the command's closing parenthesis: state, parent, process group.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // The command may itself hold spaces and parentheses: "42 (a) b) S 7 42" leaves " S 7 42", so
    // state S, parent 7, group 42.
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long parent = 0, group = 0;
    if (!(fields >> state >> parent >> group)) continue;
    const long pid = std::stol(name);
    // Finds direct children even in a group of their own, and deeper descendants only while they
    // stay in the child's group.
    if (pid != pid_ && (parent == pid_ || group == pid_)) found.push_back(static_cast<pid_t>(pid));
  }
  return found;
}

std::optional<long> ChildProcess::ResidentKiB() const {
  return StatusKiB("VmRSS:");
}

std::optional<long> ChildProcess::PeakResidentKiB() const {
  return StatusKiB("VmHWM:");
}

std::optional<long> ChildProcess::StatusKiB(const char* field) const {
  if (pid_ <= 0 || status_) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  const std::string name(field);
  std::string line;
  while (std::getline(status, line)) {
    // Matches at the start of the line only; "VmRSS:  5120 kB" then yields 5120.
    if (line.rfind(name, 0) == 0) {
      std::istringstream fields(line.substr(name.size()));
      long kib = 0;
      if (fields >> kib) return kib;
    }
  }
  return std::nullopt;
}

void RunTool(const std::vector<std::string>& argv, const EnvChanges& env,
             std::chrono::milliseconds timeout) {
  ChildProcess tool({.argv = argv, .env = env, .capture_stderr = true});
  const auto status = tool.WaitFor(timeout);
  std::string command;
  for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
  // Throwing destroys `tool`, which kills the overrunning program and its group.
  if (!status) throw std::runtime_error("'" + command + "' did not finish in time");
  if (!status->exited || status->code != 0) {
    throw std::runtime_error("'" + command + "' failed with " + status->Describe() + ": " +
                             tool.Stderr());
  }
}

}  // namespace orvinade::e2e
