// A thread of the decode pool, on a stack of its own size, joined once the system has let it go.
// A decode needs a few KiB of stack; on glibc's default of 8 MiB, a dozen threads that end
// together outgrow its cache of freed stacks, and unmapping them then holds up the join by a
// millisecond or more where many cores ran them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace orvinade::desktop {

class WorkerThread {
 public:
  // The stack each worker gets: far more than a decode uses, even under the sanitizers.
  static constexpr std::size_t kStackBytes = std::size_t{256} * 1024;

  WorkerThread();  // no thread
  // Runs `body` on a new thread. Throws std::system_error when the system gives none.
  explicit WorkerThread(std::function<void()> body);
  ~WorkerThread();  // joins the thread, where it was not joined
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  bool joinable() const { return joinable_; }
  // Waits until the thread has ended and the system no longer counts it among the process's
  // threads: the C library's join returns while the system is still ending it, which on a busy
  // machine can outlast the showing of the window.
  void join();

 private:
  struct Body;
  static void* Run(void* body) noexcept;
  pthread_t thread_{};
  std::unique_ptr<Body> body_;  // what the thread runs, and where it tells its id
  bool joinable_ = false;
};

}  // namespace orvinade::desktop
