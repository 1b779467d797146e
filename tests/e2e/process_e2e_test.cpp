// The viewer runs no other program and starts no process: traced from its own execve to its end,
// it makes no second execve, no fork or vfork, and every clone it makes is a thread of its own;
// once its window shows, it is one thread.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// Each line begins with the process id, padded to a width strace chooses. The start of a traced
// call, "PID name(": resumed halves of split calls do not match.
const std::regex kCallStart(R"(^(\d+) +(\w+)\()");
// A process's end: "PID +++ exited with STATUS +++".
const std::regex kExit(R"(^(\d+) +\+\+\+ exited with (\d+) \+\+\+)");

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
    std::smatch call;
    if (std::regex_search(line, call, kExit) && std::stol(call[1]) == *viewer && call[2] == "0") {
      ended = true;
    }
    if (!std::regex_search(line, call, kCallStart)) continue;
    const std::string name = call[2];
    if (name == "execve") {
      execs.push_back(line);
      exec_pids.push_back(std::stol(call[1]));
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
