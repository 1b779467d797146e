#include "private_xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orvinade::testing {
namespace {

// The numbers tried for a server without the abstract socket.
constexpr int kHighestHeldDisplay = 999;

struct LocalName {
  sockaddr_un address{};
  socklen_t length = 0;
};

LocalName LocalSocketName(int display, bool abstract) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  LocalName name;
  name.address.sun_family = AF_UNIX;
  const std::size_t start = abstract ? 1 : 0;
  std::memcpy(name.address.sun_path + start, path.data(), path.size());
  name.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size());
  return name;
}

// Binds the abstract name of `display` without listening there, or -1 when it is taken. While it
// is held, no server that listens there takes the number, and a client's connect is refused.
int HoldAbstractName(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const LocalName name = LocalSocketName(display, true);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&name.address), name.length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether some server takes connections at the socket file of `display`.
bool SocketFileAnswers(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const LocalName name = LocalSocketName(display, false);
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&name.address), name.length) == 0;
  close(fd);
  return answers;
}

}  // namespace

PrivateXvfb::PrivateXvfb(const XvfbOptions& options) {
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                             "x" + std::to_string(options.depth);
  std::vector<std::string> args = {"-noreset"};
  for (int i = 0; i < options.screens; ++i) {
    args.insert(args.end(), {"-screen", std::to_string(i), screen});
  }
  const XvfbListening& listening = options.listening;
  if (!listening.abstract_socket) args.insert(args.end(), {"-nolisten", "local"});
  if (!listening.socket_file) args.insert(args.end(), {"-nolisten", "unix"});
  args.insert(args.end(), {listening.tcp ? "-listen" : "-nolisten", "tcp"});
  if (!options.auth_file.empty()) args.insert(args.end(), {"-auth", options.auth_file});
  if (!options.shared_memory) args.insert(args.end(), {"-extension", "MIT-SHM"});

  const std::string failure = "Xvfb at depth " + std::to_string(options.depth) + " did not come up";
  if (listening.abstract_socket) {
    // The abstract name keeps every other server that listens there off the number.
    if (Start(std::nullopt, args) != Started::kUp) throw std::runtime_error(failure);
    return;
  }
  // -displayfd picks a number only by what its own listeners can bind, and a server on the socket
  // file alone replaces the file of another server of that number. So the number is chosen here,
  // and its abstract name held for as long as the server runs.
  for (int display = 0; display <= kHighestHeldDisplay; ++display) {
    held_abstract_name_ = HoldAbstractName(display);
    if (held_abstract_name_ < 0) continue;
    // Past a server at the socket file alone, or one that ended at once (its TCP port in use).
    const Started started = SocketFileAnswers(display) ? Started::kEnded : Start(display, args);
    if (started == Started::kUp) return;
    Kill();
    if (started == Started::kTimedOut) throw std::runtime_error(failure);
  }
  throw std::runtime_error(failure + ": no display number free");
}

PrivateXvfb::Started PrivateXvfb::Start(std::optional<int> display,
                                        const std::vector<std::string>& options) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {"Xvfb"};
  if (display) args.push_back(std::string(":").append(std::to_string(*display)));
  args.insert(args.end(), {"-displayfd", std::to_string(ready[1])});
  args.insert(args.end(), options.begin(), options.end());
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(ready[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (text.find('\n') == std::string::npos) {
    const bool timed_out = std::chrono::steady_clock::now() >= deadline;
    EndServer();
    return timed_out ? Started::kTimedOut : Started::kEnded;
  }
  display_name_ = text.substr(0, text.find('\n'));
  display_name_.insert(display_name_.begin(), ':');
  return Started::kUp;
}

PrivateXvfb::~PrivateXvfb() {
  Kill();
}

void PrivateXvfb::EndServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void PrivateXvfb::Kill() {
  EndServer();
  // Held until the server is gone, so that no other server comes to its number before.
  if (held_abstract_name_ >= 0) {
    close(held_abstract_name_);
    held_abstract_name_ = -1;
  }
}

}  // namespace orvinade::testing
