/*
 * Builds the strace command line for a program, owns the temporary file strace writes to, and
 * sorts that file's lines into execs, forks and clones that are not threads. The file has to be
 * read after the traced program has ended, for its exit line, and before the TraceFile is
 * destroyed, which deletes it. The remaining helpers read /proc instead, so they need the process
 * still alive.
 */
#include "process_trace.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace orvinade::e2e {
namespace {

// One line of strace's output: the process id, padded to a width strace chooses, then the call,
// "name(...", or a process's end, "+++ exited with STATUS +++".
struct TraceLine {
  long pid = -1;
  std::string call;  // empty for resumed halves and other lines
  std::optional<int> exit_status;
};

TraceLine ParseTraceLine(const std::string& line) {
  TraceLine parsed;
  std::istringstream in(line);
  // A fresh result keeps pid at -1; the failed read has already set parsed.pid to 0.
  if (!(in >> parsed.pid)) return {};
  in >> std::ws;
  std::string rest;
  std::getline(in, rest);
  constexpr std::string_view kExited = "+++ exited with ";
  if (rest.starts_with(kExited)) {
    // atoi stops at the space before the closing "+++", so "+++ exited with 1 +++" gives 1.
    parsed.exit_status = std::atoi(rest.c_str() + kExited.size());
    return parsed;
  }
  std::size_t name_end = 0;
  while (name_end < rest.size() &&
         (std::isalnum(static_cast<unsigned char>(rest[name_end])) != 0 || rest[name_end] == '_')) {
    ++name_end;
  }
  // A resumed half starts with "<", so name_end stays 0 and a call split over two lines counts
  // once.
  if (name_end > 0 && name_end < rest.size() && rest[name_end] == '(') {
    parsed.call = rest.substr(0, name_end);
  }
  return parsed;
}

}  // namespace

std::vector<std::string> StracePrefix(const std::string& path) {
  // With -f and -o each line starts with a process id, which ParseTraceLine relies on.
  return {"strace", "-f", "-o", path, "-e", "trace=execve,fork,vfork,clone,clone3"};
}

TraceFile::TraceFile() {
  std::string path =
      (std::filesystem::temp_directory_path() / "orvinade-e2e-trace-XXXXXX").string();
  const int fd = mkstemp(path.data());
  // path_ stays empty on failure, which the destructor checks.
  if (fd < 0) return;
  close(fd);
  path_ = path;
}

TraceFile::~TraceFile() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove(path_, error);
}

ProcessTrace ReadProcessTrace(const std::string& path, long viewer) {
  ProcessTrace trace;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const TraceLine parsed = ParseTraceLine(line);
    // An exit_status without a value never equals 0, so other lines don't match.
    if (parsed.pid == viewer && parsed.exit_status == 0) trace.ended = true;
    const std::string& name = parsed.call;
    if (name == "execve") {
      trace.execs.push_back(line);
      trace.exec_pids.push_back(parsed.pid);
    }
    if (name == "fork" || name == "vfork") trace.forks.push_back(line);
    if ((name == "clone" || name == "clone3") && line.find("CLONE_THREAD") == std::string::npos) {
      trace.process_clones.push_back(line);
    }
  }
  return trace;
}

std::optional<long> OnlyChildOf(long pid) {
  const std::string id = std::to_string(pid);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  std::vector<long> found;
  long child = 0;
  while (children >> child) found.push_back(child);
  // No child, several children or an unreadable file all give nullopt.
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::vector<long> Threads(long pid) {
  std::vector<long> found;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    found.push_back(std::stol(entry.path().filename().string()));
  }
  return found;
}

std::string MemoryMaps(long pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

}  // namespace orvinade::e2e
