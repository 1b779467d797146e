// The fixture every scenario on a Wayland compositor shares, as viewer_fixture.hpp is for X11: a
// fresh compositor and a fresh viewer per test, skipped with the reason where the compositor's
// programs are missing, and the session's own account of itself when a test fails. `Session` is
// SwaySession or WestonSession. It drives nothing itself; the scenarios do.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace orvinade::e2e {

template <typename Session>
class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = Session::Unavailable()) GTEST_SKIP() << *why;
    session_.emplace();
    Launch(*session_);
  }
  void TearDown() override {
    if (session_ && HasFailure()) std::cerr << session_->Diagnostics() << '\n';
    session_.reset();
  }
  // Starts the viewer on the compositor just started: plainly by default; a scenario may run it
  // under a tracer or with libwayland logging its requests.
  virtual void Launch(Session& fresh) { fresh.Launch(); }
  Session& session() { return *session_; }

 private:
  std::optional<Session> session_;
};

template <typename Session, typename Param>
class CompositorTestWithParam : public CompositorTest<Session>,
                                public ::testing::WithParamInterface<Param> {};

}  // namespace orvinade::e2e
