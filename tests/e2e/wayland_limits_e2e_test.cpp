// The Wayland viewer under the resource limits users meet: few descriptors, a file-size limit, an
// address-space limit, a limit on processes. Under each it shows its frames on a headless sway and
// ends at Esc with 0, or ends with exactly one line "orvinade: ..." and status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "limit_case.hpp"
#include "report_verdict.hpp"
#include "sway_session.hpp"

namespace orvinade::e2e {
namespace {

// The limit on processes counts the user's threads, and root has none: the viewer runs as a user
// of its own, one for each case, so that the cases that run side by side do not count each
// other's, let into sway's runtime folder and socket.
std::vector<std::string> AsUser(int user) {
  return {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
          "--clear-groups"};
}

void LetEveryoneIn(const SwaySession& s) {
  const std::string dir = *s.ClientEnv().at("XDG_RUNTIME_DIR");
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(chmod((dir + "/" + s.socket_name()).c_str(), 0666), 0);
}

class WaylandLimitTest : public ::testing::TestWithParam<LimitCase> {
 protected:
  void SetUp() override {
    if (const auto why = SwaySession::Unavailable()) GTEST_SKIP() << *why;
  }
};

TEST_P(WaylandLimitTest, ShowsItsFramesOrEndsWithOneLine) {
  // AddressSanitizer reserves terabytes of address space for itself before the program starts.
  if (ViewerSanitized() && LimitsAddressSpace(GetParam())) {
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room to start";
  }
  SwaySession s;
  std::vector<std::string> prefix = GetParam().prefix;
  if (prefix.back().rfind("as-user-", 0) == 0) {
    const int user = std::stoi(prefix.back().substr(8));
    prefix.pop_back();
    const std::vector<std::string> as_user = AsUser(user);
    prefix.insert(prefix.end(), as_user.begin(), as_user.end());
    LetEveryoneIn(s);
    if (HasFatalFailure()) return;
  }
  bool launched = false;
  std::string why;
  try {
    s.Launch({}, prefix);
    launched = true;
  } catch (const std::runtime_error& e) {
    why = e.what();
  }
  if (launched) {
    s.Wtype({"-k", "Escape"});
    const auto status = s.viewer().WaitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "still running after Esc";
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
    EXPECT_EQ(s.viewer().Stderr(), "");
    return;
  }
  const auto status = s.viewer().WaitFor(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "neither a frame nor an end: " << why;
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  const std::string err = s.viewer().Stderr();
  ExpectOneReportLine(err);
  RecordProperty("report", err);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WaylandLimitTest,
    ::testing::Values(LimitCase{"EightDescriptors", {"prlimit", "--nofile=8"}},
                      LimitCase{"TwelveDescriptors", {"prlimit", "--nofile=12"}},
                      LimitCase{"TwentyDescriptors", {"prlimit", "--nofile=20"}},
                      LimitCase{"FortyDescriptors", {"prlimit", "--nofile=40"}},
                      LimitCase{"SixtyFourDescriptors", {"prlimit", "--nofile=64"}},
                      // In 512-byte blocks for prlimit: 0 and 1000 KB; a buffer takes 768 KiB.
                      // The viewer's stderr goes through a pipe: the test keeps it in a file,
                      // which the limit would keep empty.
                      LimitCase{"NoFileMayBeWritten",
                                {"bash", "-c",
                                 "set -o pipefail; prlimit --fsize=0 \"$0\" 2>&1 >/dev/null | "
                                 "cat >&2"}},
                      LimitCase{"FilesOf1000KB", {"prlimit", "--fsize=1024000"}},
                      LimitCase{"AddressSpaceOf24MB", {"prlimit", "--as=25165824"}},
                      LimitCase{"AddressSpaceOf32MB", {"prlimit", "--as=33554432"}},
                      LimitCase{"AddressSpaceOf64MB", {"prlimit", "--as=67108864"}},
                      LimitCase{"AddressSpaceOf100MB", {"prlimit", "--as=104857600"}},
                      LimitCase{"AddressSpaceOf200MB", {"prlimit", "--as=209715200"}},
                      LimitCase{"OneProcess", {"prlimit", "--nproc=1", "as-user-64981"}},
                      LimitCase{"SixProcesses", {"prlimit", "--nproc=6", "as-user-64986"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
