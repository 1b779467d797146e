// The viewer runs no other program and starts no process: traced from its own execve to its end,
// it makes no second execve, no fork or vfork, and every clone it makes is a thread of its own;
// once its window shows, it is one thread.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// One line of strace's output: it begins with the process id, padded to a width strace chooses,
// and then has the call, "name(...", or a process's end, "+++ exited with STATUS +++".
struct TraceLine {
  long pid = -1;
  std::string call;  // the traced call's name; empty for resumed halves and other lines
  std::optional<int> exit_status;
};

TraceLine ParseTraceLine(const std::string& line) {
  TraceLine parsed;
  std::istringstream in(line);
  if (!(in >> parsed.pid)) return {};
  in >> std::ws;
  std::string rest;
  std::getline(in, rest);
  constexpr std::string_view kExited = "+++ exited with ";
  if (rest.starts_with(kExited)) {
    parsed.exit_status = std::atoi(rest.c_str() + kExited.size());
    return parsed;
  }
  std::size_t name_end = 0;
  while (name_end < rest.size() &&
         (std::isalnum(static_cast<unsigned char>(rest[name_end])) != 0 || rest[name_end] == '_')) {
    ++name_end;
  }
  if (name_end > 0 && name_end < rest.size() && rest[name_end] == '(') {
    parsed.call = rest.substr(0, name_end);
  }
  return parsed;
}

class NoOtherProcessTest : public ViewerTest {
 public:
  NoOtherProcessTest() {
    std::string path =
        (std::filesystem::temp_directory_path() / "orvinade-e2e-trace-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
      close(fd);
      trace_ = path;
    }
  }
  ~NoOtherProcessTest() override {
    if (!trace_.empty()) std::filesystem::remove(trace_);
  }
  NoOtherProcessTest(const NoOtherProcessTest&) = delete;
  NoOtherProcessTest& operator=(const NoOtherProcessTest&) = delete;

 protected:
  std::vector<std::string> LaunchPrefix() const override {
    return {"strace", "-f", "-o", trace_, "-e", "trace=execve,fork,vfork,clone,clone3"};
  }

  std::string trace_;
};

// The parent process id from /proc/PID/stat; nullopt once the process is gone.
std::optional<long> ParentOf(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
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

TEST_F(NoOtherProcessTest, ExecsNothingForksNothingAndRunsOneThread) {
  ViewerSession& s = session();
  ASSERT_FALSE(trace_.empty()) << "no file for the trace";
  const auto viewer = WindowPid(s.display(), s.window());
  ASSERT_TRUE(viewer.has_value()) << "the window names no process";
  // The traced program is the one that shows the window, not some process it started.
  ASSERT_EQ(ParentOf(*viewer), std::optional<long>(s.viewer().pid()));

  // A few ticks of the run, all on one thread.
  const Watched run = s.WatchForChanges(3);
  ASSERT_TRUE(run.met) << "the frames did not advance:" << Describe(run.samples);
  EXPECT_EQ(Threads(*viewer), std::vector<long>{*viewer}) << "more than one thread runs";

  s.Key("Escape");
  ASSERT_TRUE(s.WatchUntilExit().met) << "Esc did not end it";
  // The tracer ends once the viewer has, with the viewer's own status.
  const auto status = s.WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();

  std::ifstream trace(trace_);
  std::string line;
  std::vector<std::string> execs, forks, process_clones;
  std::vector<long> exec_pids;
  bool ended = false;
  while (std::getline(trace, line)) {
    const TraceLine parsed = ParseTraceLine(line);
    if (parsed.pid == *viewer && parsed.exit_status == 0) ended = true;
    const std::string& name = parsed.call;
    if (name.empty()) continue;
    if (name == "execve") {
      execs.push_back(line);
      exec_pids.push_back(parsed.pid);
    }
    if (name == "fork" || name == "vfork") forks.push_back(line);
    if ((name == "clone" || name == "clone3") && line.find("CLONE_THREAD") == std::string::npos) {
      process_clones.push_back(line);
    }
  }
  // A trace that saw the end is whole.
  ASSERT_TRUE(ended) << "the trace does not show the viewer's end";
  ASSERT_FALSE(execs.empty()) << "the trace does not show the viewer's own execve";
  EXPECT_EQ(exec_pids.front(), *viewer) << execs.front();
  EXPECT_EQ(execs.size(), 1u) << "execve after the viewer's own: " << execs.back();
  EXPECT_TRUE(forks.empty()) << forks.front();
  EXPECT_TRUE(process_clones.empty()) << "a clone that makes a process: " << process_clones.front();
}

}  // namespace
}  // namespace orvinade::e2e
