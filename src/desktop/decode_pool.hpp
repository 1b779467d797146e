// The pool that decodes the frames before the window shows: one job per frame on worker threads
// and on the main thread, each with scratch memory of its own, finished jobs taken by the main
// thread in any order, where it has a core to spare. At most `held` jobs are out at once, so that
// the files they keep stay within the process's limits. The workers can start before the jobs are
// known, and the first starts the others, so that their start keeps neither the main thread nor the
// decodes waiting; where no thread can be made, the main thread runs every job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "desktop/worker_thread.hpp"

namespace orvinade::desktop {

class DecodePool {
 public:
  // Runs job(i, scratch) once for every i below `jobs`; scratch is `scratch_bytes` of the
  // running thread's own memory, reused by its next job. A job may throw; it must not touch the
  // display connection, which is the main thread's.
  using Job = std::function<void(std::size_t index, std::span<std::uint8_t> scratch)>;

  // Starts up to `workers` threads besides the main one (none is fine), which wait for Begin.
  // With `taker_decodes`, the taker runs a job itself whenever none is finished; without, only
  // where no thread could be made.
  explicit DecodePool(unsigned workers, bool taker_decodes = true);
  // The same, begun at once.
  DecodePool(std::size_t jobs, std::size_t scratch_bytes, unsigned workers, std::size_t held,
             Job job);
  // Hands out the jobs, once: `jobs` of them, with at most `held` out at once (at least one).
  void Begin(std::size_t jobs, std::size_t scratch_bytes, std::size_t held, Job job);
  ~DecodePool();  // stops the workers after their current job and joins them
  DecodePool(const DecodePool&) = delete;
  DecodePool& operator=(const DecodePool&) = delete;

  // The index of the next finished job, in whatever order they finish, each once; nothing once
  // every job was taken. Where none is finished and another may start, it may run that one here.
  // Rethrows the first failure.
  std::optional<std::size_t> Take();
  // The taker is done with one job it took: another may start.
  void Release();
  // Waits until every worker has ended.
  void Join();

  // How many worker threads have started so far; 0 when the main thread does all.
  unsigned threads() const { return started_.load(); }

 private:
  // Worker `number`, 1 for the first, which starts the others before it works.
  bool Start(std::size_t number);
  void Work(std::size_t number);
  bool MayStart() const;  // with the lock held
  std::span<std::uint8_t> Scratch(std::size_t slot) const;

  std::size_t jobs_ = 0;
  std::size_t scratch_bytes_ = 0;
  std::size_t held_ = 1;
  Job job_;
  bool begun_ = false;
  bool taker_decodes_ = true;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::mutex mutex_;
  std::condition_variable finished_one_;  // for the taker
  std::condition_variable released_one_;  // for the workers
  std::size_t next_ = 0;                  // the next job to start
  std::size_t released_ = 0;              // jobs the taker is done with
  std::size_t taken_ = 0;
  bool stop_ = false;
  std::vector<std::size_t> finished_;
  std::exception_ptr failure_;
  // Slot n - 1 is worker n's; the first worker writes the others' before it ends.
  std::vector<WorkerThread> threads_;
  std::atomic<unsigned> started_ = 0;
};

}  // namespace orvinade::desktop
