// A scan of /proc: a process's stat line holds its parent and its process group after the name,
// which itself may hold spaces and parentheses, so the fields are read after the last ')'. And a
// reading of strace's lines, "PID call(arguments) = result", one call per line.
#include "process_census.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace orvinade::bench {
namespace {

struct Parentage {
  pid_t parent = 0;
  pid_t group = 0;
};

bool ReadParentage(const std::filesystem::path& stat_file, Parentage& out) {
  std::ifstream in(stat_file);
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  char state = 0;
  long parent = 0, group = 0;
  if (!(fields >> state >> parent >> group)) return false;
  out = {static_cast<pid_t>(parent), static_cast<pid_t>(group)};
  return true;
}

bool AllDigits(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

}  // namespace

int ThreadCount(pid_t pid) {
  std::error_code error;
  int count = 0;
  std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
  return count;
}

std::set<pid_t> ChildrenOf(pid_t pid) {
  std::set<pid_t> found;
  std::error_code error;
  std::filesystem::directory_iterator it("/proc", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!AllDigits(name)) continue;
    const auto other = static_cast<pid_t>(std::stol(name));
    Parentage parentage;
    // A process that ended between the listing and the read is simply not counted.
    if (other == pid || !ReadParentage(it->path() / "stat", parentage)) continue;
    if (parentage.parent == pid || parentage.group == pid) found.insert(other);
  }
  return found;
}

StartedProcesses ParseProcessTrace(const std::string& trace) {
  StartedProcesses started;
  bool own_exec_seen = false;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    // A call cut by another thread's line resumes as "<... clone resumed>"; only its first half
    // names the call and its flags, so each call is counted once.
    const bool forks =
        line.find(" fork(") != std::string::npos || line.find(" vfork(") != std::string::npos;
    const bool clones =
        line.find(" clone(") != std::string::npos || line.find(" clone3(") != std::string::npos;
    if (forks || (clones && line.find("CLONE_THREAD") == std::string::npos)) ++started.processes;
    if (line.find(" execve(") != std::string::npos) {
      if (own_exec_seen) ++started.execs;
      own_exec_seen = true;
    }
  }
  return started;
}

}  // namespace orvinade::bench
