#include "desktop/worker_thread.hpp"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace orvinade::desktop {

struct WorkerThread::Body {
  std::function<void()> run;
  pid_t id = 0;  // written by the thread as it starts, read once it has been joined
};

namespace {

// Whether the system still counts thread `id` among this process's threads.
bool StillCounted(pid_t id) {
  return syscall(SYS_tgkill, getpid(), id, 0) == 0;
}

}  // namespace

// A body that throws ends the process, as with std::thread.
void* WorkerThread::Run(void* body) noexcept {
  auto& running = *static_cast<Body*>(body);
  running.id = gettid();
  running.run();
  return nullptr;
}

WorkerThread::WorkerThread() = default;

WorkerThread::WorkerThread(std::function<void()> body)
    : body_(std::make_unique<Body>(Body{.run = std::move(body)})) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attributes, kStackBytes);
    if (error == 0) error = pthread_create(&thread_, &attributes, Run, body_.get());
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start a thread");
  joinable_ = true;
}

WorkerThread::~WorkerThread() {
  if (joinable_) join();
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_),
      body_(std::move(other.body_)),
      joinable_(std::exchange(other.joinable_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    if (joinable_) join();
    thread_ = other.thread_;
    body_ = std::move(other.body_);
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

void WorkerThread::join() {
  pthread_join(thread_, nullptr);
  joinable_ = false;
  // The join returns as the thread leaves its memory; the system lets it go a moment later.
  while (StillCounted(body_->id)) sched_yield();
}

}  // namespace orvinade::desktop
