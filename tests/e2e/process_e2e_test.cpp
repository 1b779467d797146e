// The viewer runs no other program and starts no process: traced from its own execve to its end,
// it makes no second execve, no fork or vfork, and every clone it makes is a thread of its own;
// once its window shows, it is one thread.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_trace.hpp"
#include "process_verdict.hpp"
#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

class NoOtherProcessTest : public ViewerTest {
 protected:
  std::vector<std::string> LaunchPrefix() const override { return StracePrefix(trace_.path()); }

  TraceFile trace_;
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

TEST_F(NoOtherProcessTest, ExecsNothingForksNothingAndRunsOneThread) {
  ViewerSession& s = session();
  ASSERT_FALSE(trace_.path().empty()) << "no file for the trace";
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

  ExpectNoOtherProcess(ReadProcessTrace(trace_.path(), *viewer), *viewer);
}

}  // namespace
}  // namespace orvinade::e2e
