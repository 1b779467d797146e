/*
 * Starts an Xvfb child process and learns its display number through a pipe. The constructor turns
 * the options into arguments, forks, and lets the server write the number to the descriptor named
 * by -displayfd. The parent waits for a whole line, which becomes the display name, or kills the
 * child and throws after 15 seconds. Kill ends and reaps the child; the destructor calls it too.
 */
#include "private_xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace orvinade::testing {

PrivateXvfb::PrivateXvfb(const XvfbOptions& options) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                             "x" + std::to_string(options.depth);
  // The write end has no close-on-exec flag, so the number stays valid in the server.
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-noreset"};
  for (int i = 0; i < options.screens; ++i) {
    args.insert(args.end(), {"-screen", std::to_string(i), screen});
  }
  const XvfbListening& listening = options.listening;
  if (!listening.abstract_socket) args.insert(args.end(), {"-nolisten", "local"});
  if (!listening.socket_file) args.insert(args.end(), {"-nolisten", "unix"});
  args.insert(args.end(), {listening.tcp ? "-listen" : "-nolisten", "tcp"});
  if (!options.auth_file.empty()) args.insert(args.end(), {"-auth", options.auth_file});
  if (!options.shared_memory) args.insert(args.end(), {"-extension", "MIT-SHM"});
  // These pointers refer into args, which must not change until execvp has used them.
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl took effect sends no signal, so the changed parent pid is
    // checked as well.
    if (getppid() != parent) _exit(127);
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // With the parent's copy closed, a server that exits early ends the read loop at once.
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
    Kill();
    throw std::runtime_error("Xvfb at depth " + std::to_string(options.depth) + " did not come up");
  }
  // The line "5" gives the name ":5".
  display_name_ = text.substr(0, text.find('\n'));
  display_name_.insert(display_name_.begin(), ':');
}

PrivateXvfb::~PrivateXvfb() {
  Kill();
}

void PrivateXvfb::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // A second Kill, such as the destructor's, then returns early.
  pid_ = -1;
}

}  // namespace orvinade::testing
