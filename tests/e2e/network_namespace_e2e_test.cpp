// The built viewer started as a container or a sandbox starts it: in a network namespace of its
// own, with /tmp/.X11-unix shared. The server's abstract socket and its TCP are out of reach
// there; the viewer must find the socket file, play its frames and end at Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// Why no network namespace can be made here (not root, a filter on unshare), or nothing.
std::optional<std::string> NoNetworkNamespace() {
  ChildProcess probe(ChildProcess::Options{
      .argv = {"unshare", "--net", "true"}, .env = {}, .capture_stderr = true});
  const std::optional<ExitStatus> status = probe.WaitFor(std::chrono::seconds(10));
  if (status && status->exited && status->code == 0) return std::nullopt;
  return "unshare --net: " + (status ? status->Describe() : "did not end") + ": " + probe.Stderr();
}

std::string NetworkNamespace(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error).string();
}

class OwnNetworkTest : public ViewerTest {
 protected:
  void SetUp() override {
    if (const auto why = NoNetworkNamespace()) GTEST_SKIP() << *why;
    ViewerTest::SetUp();
  }
  // unshare makes the namespace and then becomes the viewer: the same process.
  std::vector<std::string> LaunchPrefix() const override { return {"unshare", "--net"}; }
};

TEST_F(OwnNetworkTest, TheViewerReachesTheSocketFileAndShowsItsFrames) {
  ViewerSession& s = session();
  const std::string own = NetworkNamespace(s.viewer().pid());
  ASSERT_FALSE(own.empty()) << s.Diagnostics();
  EXPECT_NE(own, NetworkNamespace(getpid())) << "the viewer runs in the test's network namespace";
  EXPECT_TRUE(s.WatchForChanges(2).met) << "the frames do not run";
  s.Key("Escape");
  const auto status = s.WaitForExit(std::chrono::seconds(static_cast<int>(kPatience)));
  ASSERT_TRUE(status.has_value()) << "still running " << kPatience << " s after Esc";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_EQ(s.ViewerStderr(), "");
}

}  // namespace
}  // namespace orvinade::e2e
