// The decode pool: every job runs once and is taken once, whatever the number of threads, none
// included and the threads the system refuses too; no more jobs are out at once than it was
// told; a job's failure is what the taker gets.
#include "desktop/decode_pool.hpp"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvinade::desktop {
namespace {

constexpr std::size_t kJobs = 24;
constexpr std::size_t kScratch = 4096;

// Takes and releases every job as the main thread does; returns how many it took.
std::size_t TakeAll(DecodePool& pool) {
  std::size_t taken = 0;
  while (pool.Take()) {
    ++taken;
    pool.Release();
  }
  return taken;
}

// From here on the system gives this process no thread, as when it has no process left to give,
// whatever stack the thread asks for: clone3 is refused as unknown, so that the C library falls
// back to clone, and clone with EAGAIN. Returns whether the filter is in place.
bool RefuseNewThreads() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(DecodePool, EveryJobRunsOnceAndIsTakenOnce) {
  const struct {
    unsigned workers;
    std::size_t held;
    bool begun_later;  // the workers started long before their jobs came
  } cases[] = {{0, 1, false}, {1, 1, false},      {3, 2, false}, {3, kJobs, false},
               {8, 5, false}, {30, kJobs, false}, {1, 1, true},  {8, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.held) + " held" +
                 (c.begun_later ? ", begun later" : ""));
    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<std::size_t> results(kJobs);
    DecodePool pool(c.workers);
    if (c.begun_later) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool.Begin(kJobs, kScratch, c.held, [&](std::size_t i, std::span<std::uint8_t> scratch) {
      ASSERT_EQ(scratch.size(), kScratch);
      // Scratch is the running thread's own while its job runs.
      std::fill(scratch.begin(), scratch.end(), static_cast<std::uint8_t>(i));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_TRUE(std::all_of(scratch.begin(), scratch.end(),
                              [i](std::uint8_t b) { return b == static_cast<std::uint8_t>(i); }));
      ++runs[i];
      results[i] = i * 7;
    });
    EXPECT_LE(pool.threads(), c.workers);
    std::vector<int> taken(kJobs);
    while (const auto i = pool.Take()) {
      ASSERT_LT(*i, kJobs);
      ++taken[*i];
      EXPECT_EQ(results[*i], *i * 7) << "the taker sees what the job wrote";
      pool.Release();
    }
    pool.Join();
    for (std::size_t i = 0; i < kJobs; ++i) {
      EXPECT_EQ(runs[i], 1) << "job " << i;
      EXPECT_EQ(taken[i], 1) << "job " << i;
    }
    EXPECT_FALSE(pool.Take().has_value());
  }
}

// The most jobs out at once, started and not yet released, with `held` allowed.
std::size_t MostOut(std::size_t held) {
  std::atomic<std::size_t> out = 0;
  std::atomic<std::size_t> most = 0;
  DecodePool pool(kJobs, kScratch, 6, held, [&](std::size_t, std::span<std::uint8_t>) {
    const std::size_t now = ++out;
    std::size_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  while (pool.Take()) {
    // A slow taker: unbounded workers would run far ahead of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    --out;
    pool.Release();
  }
  pool.Join();
  return most;
}

TEST(DecodePool, NoMoreJobsAreOutThanHeld) {
  EXPECT_LE(MostOut(2), 2u);
  // The count can see more when more are allowed: six workers run ahead of the slow taker.
  EXPECT_GT(MostOut(kJobs), 2u);
}

TEST(DecodePool, AFailingJobIsWhatTheTakerGets) {
  for (const unsigned workers : {0u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    DecodePool pool(kJobs, kScratch, workers, kJobs, [](std::size_t i, std::span<std::uint8_t>) {
      if (i == 5) throw std::runtime_error("cannot decode frame holder Image6: broken");
    });
    try {
      TakeAll(pool);
      ADD_FAILURE() << "every job was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "cannot decode frame holder Image6: broken");
    }
  }  // and the pool ends without waiting for ever
}

// A taker that finds nothing finished decodes the next job itself rather than wait: here the
// workers' jobs cannot finish before it has run one.
TEST(DecodePool, ATakerThatFindsNothingFinishedRunsTheNextJobItself) {
  const pid_t taker = gettid();
  std::atomic<bool> taker_ran_one = false;
  std::vector<pid_t> ran_on(kJobs);
  DecodePool pool(kJobs, kScratch, 3, kJobs, [&](std::size_t i, std::span<std::uint8_t>) {
    ran_on[i] = gettid();
    if (gettid() == taker) {
      taker_ran_one = true;
      return;
    }
    // No worker finishes before the taker ran a job; ten seconds keep a fault from hanging here.
    for (int waited = 0; !taker_ran_one && waited < 10'000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::size_t taken = TakeAll(pool);
  pool.Join();
  EXPECT_EQ(taken, kJobs);
  EXPECT_TRUE(taker_ran_one);
  EXPECT_GE(std::count(ran_on.begin(), ran_on.end(), taker), 1);
}

// Told to leave the decoding to its workers, the taker runs none while they are there.
TEST(DecodePool, ATakerLeftOutRunsNoJobBesideWorkers) {
  const pid_t taker = gettid();
  std::vector<pid_t> ran_on(kJobs);
  DecodePool pool(2, false);
  pool.Begin(kJobs, kScratch, kJobs, [&](std::size_t i, std::span<std::uint8_t>) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    ran_on[i] = gettid();
  });
  ASSERT_GT(pool.threads(), 0u);
  const std::size_t taken = TakeAll(pool);
  pool.Join();
  EXPECT_EQ(taken, kJobs);
  EXPECT_EQ(std::count(ran_on.begin(), ran_on.end(), taker), 0);
  EXPECT_EQ(std::count(ran_on.begin(), ran_on.end(), pid_t{0}), 0) << "a job did not run";
}

TEST(DecodePool, WhereNoThreadCanBeMadeTheTakerRunsEveryJob) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!RefuseNewThreads()) _exit(4);
        const pid_t main_thread = gettid();
        std::vector<pid_t> ran_on(kJobs);
        DecodePool pool(kJobs, kScratch, 4, kJobs,
                        [&](std::size_t i, std::span<std::uint8_t>) { ran_on[i] = gettid(); });
        if (pool.threads() != 0) _exit(2);
        const std::size_t taken = TakeAll(pool);
        const bool all_here = std::all_of(ran_on.begin(), ran_on.end(),
                                          [&](pid_t tid) { return tid == main_thread; });
        _exit(taken == kJobs && all_here ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvinade::desktop
