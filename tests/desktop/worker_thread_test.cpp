// A worker thread: its body runs on a thread of its own, and once it is joined the process counts
// that thread no more, even where a dozen end at once, as the decode workers do before the window
// shows.
#include "desktop/worker_thread.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace orvinade::desktop {
namespace {

std::size_t ThreadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

TEST(WorkerThread, RunsItsBodyOnAThreadOfItsOwn) {
  std::atomic<pid_t> ran_on = 0;
  WorkerThread thread([&] { ran_on = gettid(); });
  ASSERT_TRUE(thread.joinable());
  thread.join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_NE(ran_on.load(), 0);
  EXPECT_NE(ran_on.load(), gettid());
}

TEST(WorkerThread, OnceJoinedTheProcessCountsItNoMore) {
  const std::size_t before = ThreadsOfThisProcess();
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<WorkerThread> threads;
    threads.reserve(12);
    for (int i = 0; i < 12; ++i) {
      threads.emplace_back([&] {
        ++ready;
        ready.notify_one();
        go.wait(false);
      });
    }
    for (int seen = ready; seen < 12; seen = ready) ready.wait(seen);
    go = true;  // all twelve end together
    go.notify_all();
    for (WorkerThread& thread : threads) thread.join();
    ASSERT_EQ(ThreadsOfThisProcess(), before) << "in round " << round;
  }
}

TEST(WorkerThread, AMovedThreadIsJoinedByItsNewOwner) {
  std::atomic<bool> ran = false;
  WorkerThread first([&] { ran = true; });
  WorkerThread second;
  EXPECT_FALSE(second.joinable());
  second = std::move(first);
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): what a move leaves
  EXPECT_FALSE(first.joinable());
  ASSERT_TRUE(second.joinable());
  second.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace orvinade::desktop
