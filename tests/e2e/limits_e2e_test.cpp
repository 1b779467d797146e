// The viewer under the resource limits users meet in containers, sandboxes and shared machines:
// few descriptors, a file-size limit, an address-space limit, a limit on processes. Under each it
// shows its frames and ends at Esc with 0, or ends with exactly one line "orvinade: ..." and
// status 1: never a signal, never silence, never an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limit_case.hpp"
#include "report_verdict.hpp"
#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// With `user`, as that user: the limit on processes counts the user's threads, and root has
// none. Each case has a user of its own, so that the cases that run side by side do not count
// each other's.
std::vector<std::string> Under(const std::string& limit, int user = 0) {
  std::vector<std::string> prefix = {"prlimit", limit};
  if (user != 0) {
    prefix.insert(prefix.end(), {"setpriv", "--reuid=" + std::to_string(user),
                                 "--regid=" + std::to_string(user), "--clear-groups"});
  }
  return prefix;
}

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTest, ShowsItsFramesOrEndsWithOneLine) {
  // AddressSanitizer reserves terabytes of address space for itself before the program starts.
  if (ViewerSanitized() && LimitsAddressSpace(GetParam())) {
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room to start";
  }
  ViewerSession s;
  bool launched = false;
  std::string why;
  try {
    s.Launch(GetParam().prefix);
    launched = true;
  } catch (const std::runtime_error& e) {
    why = e.what();
  }
  if (launched) {
    // Its loop runs: the first tick showed frame 1 or later, and Esc ends it.
    EXPECT_GE(s.first_frame().frame, 0);
    s.Key("Escape");
    const Watched ending = s.WatchUntilExit();
    ASSERT_TRUE(ending.met) << "still running after Esc";
    const auto status = s.WaitForExit(std::chrono::milliseconds(0));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
    EXPECT_EQ(s.ViewerStderr(), "");
    return;
  }
  const auto status = s.WaitForExit(std::chrono::seconds(static_cast<int>(kPatience)));
  ASSERT_TRUE(status.has_value()) << "neither a window nor an end: " << why;
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  const std::string err = s.ViewerStderr();
  ExpectOneReportLine(err);
  RecordProperty("report", err);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, LimitTest,
    ::testing::Values(
        // Room for the connection and a frame's file or two, and up from there. Below, the
        // dynamic loader itself fails before the program starts.
        LimitCase{"EightDescriptors", Under("--nofile=8")},
        LimitCase{"TwelveDescriptors", Under("--nofile=12")},
        LimitCase{"TwentyDescriptors", Under("--nofile=20")},
        LimitCase{"TwentyEightDescriptors", Under("--nofile=28")},
        LimitCase{"FortyDescriptors", Under("--nofile=40")},
        LimitCase{"SixtyFourDescriptors", Under("--nofile=64")},
        // In 512-byte blocks for prlimit: 0, 100 KB and 1000 KB; a frame takes 768 KiB.
        LimitCase{"NoFileMayBeWritten", Under("--fsize=0")},
        LimitCase{"FilesOf100KB", Under("--fsize=102400")},
        LimitCase{"FilesOf1000KB", Under("--fsize=1024000")},
        LimitCase{"AddressSpaceOf16MB", Under("--as=16777216")},
        LimitCase{"AddressSpaceOf24MB", Under("--as=25165824")},
        LimitCase{"AddressSpaceOf32MB", Under("--as=33554432")},
        LimitCase{"AddressSpaceOf64MB", Under("--as=67108864")},
        LimitCase{"AddressSpaceOf100MB", Under("--as=104857600")},
        LimitCase{"AddressSpaceOf200MB", Under("--as=209715200")},
        // One process for the user: no thread beside the main one.
        LimitCase{"OneProcess", Under("--nproc=1", 64991)},
        LimitCase{"TwoProcesses", Under("--nproc=2", 64992)},
        LimitCase{"SixProcesses", Under("--nproc=6", 64996)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvinade::e2e
