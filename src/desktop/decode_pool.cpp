#include "desktop/decode_pool.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orvinade::desktop {

DecodePool::DecodePool(unsigned workers, bool taker_decodes) : taker_decodes_(taker_decodes) {
  threads_.resize(workers);
  // Starting a thread takes its starter about a tenth of a decode, far longer on a busy machine:
  // the first worker starts the others, so that the main thread starts only one.
  Start(1);
}

DecodePool::DecodePool(std::size_t jobs, std::size_t scratch_bytes, unsigned workers,
                       std::size_t held, Job job)
    : DecodePool(workers) {
  Begin(jobs, scratch_bytes, held, std::move(job));
}

DecodePool::~DecodePool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  released_one_.notify_all();
  Join();
}

bool DecodePool::Start(std::size_t number) {
  if (number > threads_.size()) return false;
  try {
    threads_[number - 1] = WorkerThread([this, number] {
      if (number == 1) {
        for (std::size_t other = 2; Start(other); ++other) {
        }
      }
      Work(number);
    });
    ++started_;
    return true;
  } catch (const std::system_error&) {
    // The system gives no more threads: those there are do the work, with the main thread.
    return false;
  }
}

void DecodePool::Begin(std::size_t jobs, std::size_t scratch_bytes, std::size_t held, Job job) {
  {
    const std::lock_guard lock(mutex_);
    if (begun_) throw std::logic_error("a decode pool's jobs are handed out once");
    jobs_ = jobs;
    scratch_bytes_ = scratch_bytes;
    held_ = std::max<std::size_t>(held, 1);
    job_ = std::move(job);
    // One allocation made here for every thread, the main one's in slot 0: memory a worker's
    // first allocation would get costs it a new malloc arena.
    scratch_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(scratch_bytes_ * (threads_.size() + 1));
    finished_.reserve(jobs);
    begun_ = true;
  }
  released_one_.notify_all();
}

std::span<std::uint8_t> DecodePool::Scratch(std::size_t slot) const {
  return {scratch_.get() + scratch_bytes_ * slot, scratch_bytes_};
}

bool DecodePool::MayStart() const {
  return next_ - released_ < held_;
}

void DecodePool::Work(std::size_t number) {
  for (;;) {
    std::size_t index = 0;
    std::span<std::uint8_t> scratch;
    {
      std::unique_lock lock(mutex_);
      released_one_.wait(
          lock, [this] { return stop_ || (begun_ && (failure_ || next_ >= jobs_ || MayStart())); });
      if (stop_ || failure_ || next_ >= jobs_) return;
      index = next_++;
      scratch = Scratch(number);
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
  if (!begun_) throw std::logic_error("a decode pool was taken from before its jobs were given");
  if (taken_ == jobs_) return std::nullopt;
  for (;;) {
    if (failure_) std::rethrow_exception(failure_);
    if (!finished_.empty()) {
      const std::size_t index = finished_.back();
      finished_.pop_back();
      ++taken_;
      return index;
    }
    if (next_ < jobs_ && MayStart() && (taker_decodes_ || started_ == 0)) {
      // Nothing is ready: this thread decodes the next one itself instead of waiting.
      const std::size_t index = next_++;
      if (index + 1 == jobs_) released_one_.notify_all();
      lock.unlock();
      try {
        job_(index, Scratch(0));
      } catch (...) {
        {
          const std::lock_guard relock(mutex_);
          if (!failure_) failure_ = std::current_exception();
        }
        released_one_.notify_all();
        throw;
      }
      lock.lock();
      ++taken_;
      return index;
    }
    // Every job out is taken and none released: no worker will start another.
    if (next_ < jobs_ && !MayStart() && next_ == taken_) {
      throw std::logic_error("a job taken was not released");
    }
    finished_one_.wait(lock);
  }
}

void DecodePool::Release() {
  {
    const std::lock_guard lock(mutex_);
    ++released_;
  }
  released_one_.notify_one();
}

void DecodePool::Join() {
  // The first worker first: the others' slots are written once it has ended.
  for (WorkerThread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace orvinade::desktop
