// The fixture every windowed scenario shares: a fresh X server and a fresh viewer per test, the
// viewer's own account of itself when a test fails, and no sanitizer report let through. It
// drives nothing itself; the scenarios do.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "viewer_session.hpp"

namespace orvinade::e2e {

// Whether the viewer's stderr holds a report of AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer; a sanitized viewer that ends at once may leave nothing else behind.
inline bool HasSanitizerReport(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.emplace(ServerOptions());
    session_->Launch(LaunchPrefix());
  }
  void TearDown() override {
    if (session_) {
      EXPECT_FALSE(HasSanitizerReport(session_->ViewerStderr())) << session_->Diagnostics();
      if (HasFailure()) std::cerr << session_->Diagnostics() << '\n';
    }
    session_.reset();  // viewer first, then the X server
  }
  // The X server a scenario needs; a plain 24-bit screen without a window manager by default.
  virtual XServerOptions ServerOptions() const { return {}; }
  // A program the viewer runs under, such as a tracer; none by default.
  virtual std::vector<std::string> LaunchPrefix() const { return {}; }
  ViewerSession& session() { return *session_; }

 private:
  std::optional<ViewerSession> session_;
};

template <typename Param>
class ViewerTestWithParam : public ViewerTest, public ::testing::WithParamInterface<Param> {};

}  // namespace orvinade::e2e
