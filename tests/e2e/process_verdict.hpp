// The verdict of the no-other-process tests on what strace saw, shared by the X11, sway and
// weston suites: the trace is whole, its one execve is the viewer's own, and nothing forked or
// cloned a process. Test code with GoogleTest's assertions; it runs nothing itself.
#pragma once

#include <gtest/gtest.h>

#include "process_trace.hpp"

namespace orvinade::e2e {

inline void ExpectNoOtherProcess(const ProcessTrace& trace, long viewer) {
  // A trace that saw the end is whole.
  ASSERT_TRUE(trace.ended) << "the trace does not show the viewer's end";
  ASSERT_FALSE(trace.execs.empty()) << "the trace does not show the viewer's own execve";
  EXPECT_EQ(trace.exec_pids.front(), viewer) << trace.execs.front();
  EXPECT_EQ(trace.execs.size(), 1u) << "execve after the viewer's own: " << trace.execs.back();
  EXPECT_TRUE(trace.forks.empty()) << trace.forks.front();
  EXPECT_TRUE(trace.process_clones.empty())
      << "a clone that makes a process: " << trace.process_clones.front();
}

}  // namespace orvinade::e2e
