#include "desktop/decode_pool.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orvinade::desktop {

DecodePool::DecodePool(std::size_t jobs, std::size_t scratch_bytes, unsigned workers,
                       std::size_t held, Job job)
    : jobs_(jobs),
      scratch_bytes_(scratch_bytes),
      held_(std::max<std::size_t>(held, 1)),
      job_(std::move(job)) {
  // More threads than jobs out at once would only wait.
  workers = static_cast<unsigned>(std::min<std::size_t>({workers, jobs, held_}));
  // One allocation made here for every thread, the main one included: memory a worker's first
  // allocation would get costs it a new malloc arena, and its system calls wait on the ones that
  // start the threads.
  scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(scratch_bytes_ *
                                                            std::max<std::size_t>(workers, 1));
  finished_.reserve(jobs);
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back(
          [this, i] { Work(std::span(scratch_.get() + scratch_bytes_ * i, scratch_bytes_)); });
    } catch (const std::system_error&) {
      // The system gives no more threads: those there are do the work, or the main thread.
      break;
    }
  }
}

DecodePool::~DecodePool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  released_one_.notify_all();
  Join();
}

bool DecodePool::MayStart() const {
  return next_ - released_ < held_;
}

void DecodePool::Work(std::span<std::uint8_t> scratch) {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      released_one_.wait(lock,
                         [this] { return stop_ || failure_ || next_ >= jobs_ || MayStart(); });
      if (stop_ || failure_ || next_ >= jobs_) return;
      index = next_++;
    }
    // The others waiting for a release need not wait once nothing is left to start.
    if (index + 1 == jobs_) released_one_.notify_all();
    try {
      job_(index, scratch);
      const std::lock_guard lock(mutex_);
      finished_.push_back(index);
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      released_one_.notify_all();
    }
    finished_one_.notify_one();
  }
}

std::optional<std::size_t> DecodePool::Take() {
  std::unique_lock lock(mutex_);
  if (taken_ == jobs_) return std::nullopt;
  if (threads_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    if (!MayStart()) throw std::logic_error("a job taken was not released");
    const std::size_t index = next_++;
    lock.unlock();
    job_(index, std::span(scratch_.get(), scratch_bytes_));
    lock.lock();
    ++taken_;
    return index;
  }
  finished_one_.wait(lock, [this] { return failure_ || !finished_.empty(); });
  if (failure_) std::rethrow_exception(failure_);
  const std::size_t index = finished_.back();
  finished_.pop_back();
  ++taken_;
  return index;
}

void DecodePool::Release() {
  {
    const std::lock_guard lock(mutex_);
    ++released_;
  }
  released_one_.notify_one();
}

void DecodePool::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace orvinade::desktop
