// A Wayland compositor that takes the connection and never answers (stopped, or behind a broken
// proxy), or whose listen queue is full: the viewer gives up after the start-up's 10 s with one
// line that names it, and goes on to X where there is an X display. The compositor here is a
// listening socket that reads nothing; time the viewer waited for a processor does not count.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "processor_wait.hpp"
#include "viewer_session.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

namespace orvinade::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A socket in a runtime folder of its own that accepts nothing and says nothing.
class SilentCompositor {
 public:
  // With `full_queue`, one connection of its own fills the listen queue, so that another's
  // connect waits.
  explicit SilentCompositor(bool full_queue) {
    std::string dir = (std::filesystem::temp_directory_path() / "orvinade-silent-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    runtime_dir_ = dir;
    listener_ = Socket();
    sockaddr_un address = Address();
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0) {
      throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    }
    if (full_queue) {
      // A backlog of 0 still queues one connection; the next one waits.
      filler_ = Socket();
      if (connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(std::string("cannot fill the queue: ") + std::strerror(errno));
      }
    }
  }
  ~SilentCompositor() {
    if (filler_ >= 0) close(filler_);
    if (listener_ >= 0) close(listener_);
    std::filesystem::remove_all(runtime_dir_);
  }
  SilentCompositor(const SilentCompositor&) = delete;
  SilentCompositor& operator=(const SilentCompositor&) = delete;

  EnvChanges ClientEnv() const {
    return {
        {"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", kName}, {"DISPLAY", std::nullopt}};
  }
  static constexpr const char* kName = "silent-0";

 private:
  static int Socket() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    return fd;
  }
  sockaddr_un Address() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = runtime_dir_ + "/" + kName;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
  }

  std::string runtime_dir_;
  int listener_ = -1;
  int filler_ = -1;
};

struct SilentCase {
  const char* name;
  bool full_queue;
};

void PrintTo(const SilentCase& c, std::ostream* out) {
  *out << c.name;
}

class SilentCompositorTest : public ::testing::TestWithParam<SilentCase> {};

struct Took {
  double wall = 0.0;     // seconds from the start to the end
  double running = 0.0;  // the same, less the time the viewer waited for a processor
};

// Waits for the viewer's end for up to `limit` seconds besides the time it waited for a
// processor.
std::optional<ExitStatus> WaitBesidesProcessorWaits(ChildProcess& viewer, double limit,
                                                    Took* took) {
  const Clock::time_point start = Clock::now();
  double waited = 0.0;
  for (;;) {
    if (const auto now = ProcessorWait(viewer.pid())) waited = *now;
    const auto status = viewer.WaitFor(std::chrono::milliseconds(20));
    took->wall = std::chrono::duration<double>(Clock::now() - start).count();
    took->running = took->wall - waited;
    if (status || took->running > limit) return status;
  }
}

TEST_P(SilentCompositorTest, EndsWithOneLineWithinElevenSeconds) {
  SilentCompositor compositor(GetParam().full_queue);
  ChildProcess viewer(
      {.argv = {ViewerProgram()}, .env = compositor.ClientEnv(), .capture_stderr = true});
  Took took;
  const auto status = WaitBesidesProcessorWaits(viewer, 11.0, &took);
  ASSERT_TRUE(status.has_value()) << "still running after 11 s";
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  EXPECT_EQ(viewer.Stderr(),
            "orvinade: no display to show the window on: the Wayland compositor \"silent-0\" did "
            "not answer within 10 s, and DISPLAY is not set, so there is no X display\n");
  EXPECT_GE(took.wall, 9.9) << "gave up before the limit";
}

INSTANTIATE_TEST_SUITE_P(Compositors, SilentCompositorTest,
                         ::testing::Values(SilentCase{"TakesTheConnectionAndSaysNothing", false},
                                           SilentCase{"HasAFullListenQueue", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Where the compositor says nothing and an X display is there, the viewer shows its window on X.
TEST(SilentCompositorFallback, TheWindowComesOnX11AfterTheLimit) {
  SilentCompositor compositor(false);
  XServer x;
  EnvChanges env = compositor.ClientEnv();
  env["DISPLAY"] = x.display_name();
  ChildProcess viewer({.argv = {ViewerProgram()}, .env = env, .capture_stderr = true});
  const Clock::time_point start = Clock::now();
  bool shown = false;
  while (!shown && viewer.Running() && Clock::now() - start < std::chrono::seconds(40)) {
    shown = !ViewableTopLevels(x.display()).empty();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(shown) << "no window on the X display: " << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr(), "");
}

}  // namespace
}  // namespace orvinade::e2e
