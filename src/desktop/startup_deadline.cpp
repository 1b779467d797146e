#include "desktop/startup_deadline.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace orvinade::desktop {
namespace {

// The signal's handler sees only these: an atomic int and flag are safe to read there.
std::atomic<int> g_watched{-1};
std::atomic<bool> g_passed{false};
std::atomic<bool> g_armed{false};
struct sigaction g_previous {};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnLimit(int) {
  const int saved = errno;
  g_passed.store(true);
  if (const int fd = g_watched.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
  errno = saved;
}

timespec Timespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds.count());
  t.tv_nsec = static_cast<long>((span - seconds).count());
  // A zero time would disarm the timer instead of firing it.
  if (t.tv_sec == 0 && t.tv_nsec == 0) t.tv_nsec = 1;
  return t;
}

}  // namespace

StartupDeadline::StartupDeadline(std::chrono::nanoseconds limit)
    : end_(std::chrono::steady_clock::now() + limit) {
  if (g_armed.exchange(true)) throw std::logic_error("one start-up deadline at a time");
  g_passed.store(false);
  g_watched.store(-1);
  // Without SA_RESTART: a connect waiting on a full listen queue returns at the limit.
  struct sigaction action {};
  action.sa_handler = OnLimit;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, &g_previous) != 0) return;
  handling_ = true;
  // To this thread alone, which does the waiting: a decode worker is never interrupted, and the
  // handler never runs beside a Watch(-1) on another thread.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = gettid();  // glibc names no field for it
  if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  timing_ = true;
  itimerspec when{};
  when.it_value = Timespec(limit);
  timer_settime(timer_, 0, &when, nullptr);
}

StartupDeadline::~StartupDeadline() {
  g_watched.store(-1);
  if (timing_) timer_delete(timer_);
  // A signal the timer sent before it went was taken on the way out of a system call, under
  // this handler, since this thread never blocks it.
  if (handling_) sigaction(SIGALRM, &g_previous, nullptr);
  g_armed.store(false);
}

void StartupDeadline::Watch(int fd) {
  g_watched.store(fd);
  if (fd >= 0 && g_passed.load()) shutdown(fd, SHUT_RDWR);
}

bool StartupDeadline::passed() const {
  return g_passed.load();
}

}  // namespace orvinade::desktop
