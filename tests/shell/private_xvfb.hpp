// A private Xvfb at a chosen depth for one test or benchmark: started with -displayfd, so the
// server picks a free display and says when it accepts connections, and stopped when the object
// goes, or at once by Kill. It takes connections where the test says, with or without a cookie.
// Test code only; it knows nothing of the viewer.
#pragma once

#include <sys/types.h>

#include <string>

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
  pid_t pid_ = -1;
  std::string display_name_;
};

}  // namespace orvinade::testing
