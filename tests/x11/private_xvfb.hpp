// A private Xvfb at a chosen depth for one test or benchmark: started with -displayfd, so the
// server says when it accepts connections, on a free display, and stopped when the object goes,
// or at once by Kill. It takes connections where the test says, with or without a cookie; for a
// server without the abstract socket the object holds that name, so that no other server comes
// to the number. Test code only; it knows nothing of the viewer.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orvinade::testing {

// Where the server takes connections.
struct XvfbListening {
  bool abstract_socket = true;  // the abstract local socket ("local" to the server)
  bool socket_file = true;      // the file under /tmp/.X11-unix ("unix")
  bool tcp = false;             // TCP port 6000 + the display number, IPv4 and IPv6
};

struct XvfbOptions {
  int depth = 24;
  int width = 640;
  int height = 480;
  int screens = 1;  // each of the same size and depth
  bool shared_memory = true;
  XvfbListening listening{};
  std::string auth_file{};  // the server's cookies (-auth); empty: it lets every client in
};

class PrivateXvfb {
 public:
  // Throws std::runtime_error when the server does not come up within a few seconds.
  explicit PrivateXvfb(const XvfbOptions& options);
  // Throws std::runtime_error when the server does not come up within a few seconds. Without
  // `shared_memory` the server offers no MIT-SHM, as a server on another machine cannot.
  explicit PrivateXvfb(int depth, int width = 640, int height = 480, bool shared_memory = true)
      : PrivateXvfb(XvfbOptions{
            .depth = depth, .width = width, .height = height, .shared_memory = shared_memory}) {}
  ~PrivateXvfb();
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  const std::string& display_name() const { return display_name_; }
  pid_t pid() const { return pid_; }

  // Ends the server now with SIGTERM and waits for it.
  void Kill();

 private:
  enum class Started { kUp, kEnded, kTimedOut };
  // Starts Xvfb with `options` on `display`, or on the first number free for it, and waits
  // until it takes connections.
  Started Start(std::optional<int> display, const std::vector<std::string>& options);
  void EndServer();

  pid_t pid_ = -1;
  int held_abstract_name_ = -1;  // for a server that does not listen there itself
  std::string display_name_;
};

}  // namespace orvinade::testing
