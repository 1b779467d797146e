// The set-up reply is checked before anything walks its lists: a reply whose lists run past its
// end, that lists no screen or that says neither success nor refusal is named for what it is.
#include "x11/setup_reply.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fake_x_server.hpp"

namespace orvinade::x11 {
namespace {

using testing::FakeAcceptance;
using testing::FakeAnswer;

// The reply as libxcb keeps it, in this machine's byte order.
std::optional<std::string> ProblemOf(FakeAnswer answer) {
  const std::string bytes = FakeAcceptance(std::endian::native == std::endian::big, answer);
  // Aligned as libxcb's own copy is.
  std::vector<std::uint32_t> copy((bytes.size() + 3) / 4);
  std::memcpy(copy.data(), bytes.data(), bytes.size());
  return SetUpReplyProblem(*reinterpret_cast<const xcb_setup_t*>(copy.data()));
}

TEST(SetUpReply, EveryListMustEndWithinTheReply) {
  const struct {
    const char* name;
    FakeAnswer answer;
    std::optional<std::string> problem;
  } cases[] = {
      {"sound", FakeAnswer::kAcceptThenClose, std::nullopt},
      {"vendor", FakeAnswer::kAcceptWithVendorPastTheEnd,
       "the vendor's name runs past its end, at 132 bytes"},
      {"no screen", FakeAnswer::kAcceptWithNoScreen, "it lists no screen"},
      {"visuals", FakeAnswer::kAcceptWithVisualsPastTheEnd,
       "a depth's list of visuals runs past its end, at 132 bytes"},
      {"status", FakeAnswer::kAcceptWithUnknownStatus,
       "its status 3 is neither a success nor a refusal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProblemOf(c.answer), c.problem);
  }
}

}  // namespace
}  // namespace orvinade::x11
