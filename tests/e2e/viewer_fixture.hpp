// The fixture every windowed scenario shares: a fresh X server and a fresh viewer per test, and
// the viewer's own account of itself when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "viewer_session.hpp"

namespace orvinade::e2e {

// Lets the viewer run on for a while between two steps of a scenario.
inline void Pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.emplace();
    session_->Launch();
  }
  void TearDown() override {
    if (HasFailure() && session_) std::cerr << session_->Diagnostics() << '\n';
    session_.reset();  // viewer first, then the X server
  }
  ViewerSession& session() { return *session_; }

 private:
  std::optional<ViewerSession> session_;
};

template <typename Param>
class ViewerTestWithParam : public ViewerTest, public ::testing::WithParamInterface<Param> {};

}  // namespace orvinade::e2e
