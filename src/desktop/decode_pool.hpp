// The pool that decodes the frames before the window shows: one job per frame on worker threads,
// each with scratch memory of its own, finished jobs taken by the main thread in any order. At most
// `held` jobs are out at once, so that the files they keep stay within the process's limits; where
// no thread can be made, the main thread runs each job as it takes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace orvinade::desktop {

class DecodePool {
 public:
  // Runs job(i, scratch) once for every i below `jobs`; scratch is `scratch_bytes` of the
  // running thread's own memory, reused by its next job. A job may throw; it must not touch the
  // display connection, which is the main thread's.
  using Job = std::function<void(std::size_t index, std::span<std::uint8_t> scratch)>;

  // Starts up to `workers` threads (none is fine) with at most `held` jobs out at once (at
  // least one).
  DecodePool(std::size_t jobs, std::size_t scratch_bytes, unsigned workers, std::size_t held,
             Job job);
  ~DecodePool();  // stops the workers after their current job and joins them
  DecodePool(const DecodePool&) = delete;
  DecodePool& operator=(const DecodePool&) = delete;

  // The index of the next finished job, in whatever order they finish, each once; nothing once
  // every job was taken. Without threads it runs the next job here. Rethrows the first failure.
  std::optional<std::size_t> Take();
  // The taker is done with one job it took: another may start.
  void Release();
  // Waits until every worker has ended.
  void Join();

  // How many threads run the jobs; 0 when the main thread does.
  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Work(std::span<std::uint8_t> scratch);
  bool MayStart() const;  // with the lock held

  std::size_t jobs_;
  std::size_t scratch_bytes_;
  std::size_t held_;
  Job job_;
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
  std::vector<std::thread> threads_;
};

}  // namespace orvinade::desktop
