// The viewer on Wayland runs no other program and starts no process, as on X11: traced with
// strace -f from its own execve to its end on a headless sway, it makes no second execve, no
// fork or vfork, and every clone it makes is a thread of its own; once its window shows, it is
// one thread.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "process_trace.hpp"
#include "process_verdict.hpp"
#include "sway_session.hpp"

namespace orvinade::e2e {
namespace {

class WaylandNoOtherProcessTest : public CompositorTest<SwaySession> {
 protected:
  void Launch(SwaySession& fresh) override {
    ASSERT_FALSE(trace_.path().empty()) << "no file for the trace";
    fresh.Launch({}, StracePrefix(trace_.path()));
  }

  TraceFile trace_;
};

TEST_F(WaylandNoOtherProcessTest, ExecsNothingForksNothingAndRunsOneThread) {
  SwaySession& s = session();
  // The traced program is the one that shows the window, not some process it started.
  const std::optional<long> viewer = OnlyChildOf(s.viewer().pid());
  ASSERT_TRUE(viewer.has_value()) << "the tracer has not one child";

  const Watched run =
      s.WatchUntil([](const std::vector<Sample>& seen) { return Changes(seen).size() >= 3; });
  ASSERT_TRUE(run.met) << "the frames did not advance:" << Describe(run.samples);
  EXPECT_EQ(Threads(*viewer), std::vector<long>{*viewer}) << "more than one thread runs";

  s.Wtype({"-k", "Escape"});
  const auto status = s.viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "Esc did not end it";
  // The tracer ends once the viewer has, with the viewer's own status.
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();

  ExpectNoOtherProcess(ReadProcessTrace(trace_.path(), *viewer), *viewer);
}

}  // namespace
}  // namespace orvinade::e2e
