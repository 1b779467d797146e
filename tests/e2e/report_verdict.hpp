// The verdict on what a viewer that failed wrote to stderr, shared by the X11, sway and limit
// suites: one line, beginning "orvinade: " and ending in a newline. Test code with GoogleTest's
// assertions; it runs nothing itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orvinade::e2e {

inline void ExpectOneReportLine(const std::string& err) {
  EXPECT_EQ(err.rfind("orvinade: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty()) << "nothing on stderr";
  EXPECT_EQ(err.back(), '\n') << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line:\n" << err;
}

}  // namespace orvinade::e2e
