// The window where the compositor draws its frame, against a fake compositor: every configure is
// acknowledged as it comes, and each one after the first is committed at once too, without a new
// buffer, for a compositor may show the window only with that commit (sway does).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/startup_deadline.hpp"
#include "fake_compositor.hpp"
#include "wayland/compositor.hpp"
#include "wayland/xdg_toplevel.hpp"

namespace orvinade::testing {
namespace {

constexpr std::uint32_t kXdgSurfaceConfigure = 0;  // the event's opcode

class XdgToplevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", fake_.runtime_dir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", fake_.socket_name().c_str(), 1);
    desktop::StartupDeadline deadline;
    compositor_.emplace(deadline);
    window_.emplace(*compositor_);
    compositor_->Roundtrip();  // the window's requests taken
    taken_ = Requests().size();
  }
  void TearDown() override {
    window_.reset();
    compositor_.reset();
  }

  std::vector<std::string> Requests() {
    std::vector<std::string> requests;
    fake_.Run([&](FakeCompositor::Server& s) { requests = s.requests(); });
    return requests;
  }
  // The requests since the last call.
  std::vector<std::string> NewRequests() {
    const std::vector<std::string> all = Requests();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(taken_), all.end());
    taken_ = all.size();
    return fresh;
  }
  // Waits until the compositor has taken every request the viewer made so far, those made while
  // the last events were dispatched too.
  void Settle() {
    compositor_->Roundtrip();  // the events in
    compositor_->Roundtrip();  // what they made the viewer ask
  }
  void Configure(std::uint32_t serial) {
    fake_.Run([serial](FakeCompositor::Server& s) {
      wl_resource* xdg_surface = s.Newest("xdg_surface");
      ASSERT_NE(xdg_surface, nullptr);
      wl_resource_post_event(xdg_surface, kXdgSurfaceConfigure, serial);
    });
  }

  FakeCompositor fake_;
  std::optional<wayland::Compositor> compositor_;
  std::optional<wayland::XdgToplevel> window_;
  std::size_t taken_ = 0;
};

TEST_F(XdgToplevelTest, AConfigureAfterTheFirstIsAcknowledgedAndCommitted) {
  using Requests = std::vector<std::string>;
  Configure(1);
  window_->AwaitConfigure(*compositor_);
  Settle();
  // The first is committed with the first buffer, which xdg-shell wants only after it.
  EXPECT_EQ(NewRequests(), Requests{"xdg_surface.ack_configure"});

  for (const std::uint32_t serial : {2U, 3U}) {
    SCOPED_TRACE(serial);
    Configure(serial);
    Settle();
    EXPECT_EQ(NewRequests(), (Requests{"xdg_surface.ack_configure", "wl_surface.commit"}));
  }
}

}  // namespace
}  // namespace orvinade::testing
