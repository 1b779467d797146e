// The start-up's time limit: a wait on a socket whose peer never answers ends at the limit as if
// the peer had closed it, and so does a connect to a full listen queue; a deadline gone in time
// touches nothing and leaves the signal's action as it found it.
#include "desktop/startup_deadline.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace orvinade::desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::milliseconds(200);

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(StartupDeadline, AWaitForASilentPeerEndsAtTheLimitAsIfItHadClosed) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const Clock::time_point start = Clock::now();
  {
    StartupDeadline deadline(kLimit);
    deadline.Watch(pair[0]);
    char byte = 0;
    ssize_t got = 0;
    do {
      got = read(pair[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    EXPECT_EQ(got, 0) << "not an end of file";
    EXPECT_TRUE(deadline.passed());
    deadline.Watch(-1);
  }
  EXPECT_GE(Since(start), 0.19);
  EXPECT_LT(Since(start), 5.0);
  close(pair[0]);
  close(pair[1]);
}

TEST(StartupDeadline, AConnectToAFullListenQueueReturnsAtTheLimit) {
  const std::string path =
      "/tmp/orvinade-deadline-" + std::to_string(getpid()) + "-" + std::to_string(rand());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // A backlog of 0 still queues one connection; the next one waits.
  const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int late = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const Clock::time_point start = Clock::now();
  {
    StartupDeadline deadline(kLimit);
    EXPECT_NE(connect(late, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(deadline.passed());
  }
  EXPECT_GE(Since(start), 0.19);
  for (const int fd : {late, filler, listener}) close(fd);
  unlink(path.c_str());
}

TEST(StartupDeadline, ADeadlineGoneInTimeTouchesNothing) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, nullptr, &before), 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  {
    StartupDeadline deadline(std::chrono::milliseconds(50));
    deadline.Watch(pair[0]);
    EXPECT_FALSE(deadline.passed());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  char byte = 'x';
  ASSERT_EQ(write(pair[1], &byte, 1), 1);
  ASSERT_EQ(read(pair[0], &byte, 1), 1) << "the socket was shut down after all";
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGALRM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace orvinade::desktop
