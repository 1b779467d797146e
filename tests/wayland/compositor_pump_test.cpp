// The pump against a fake compositor: one pump takes in everything sent before it, a burst of
// keymaps too, though each keymap's descriptor ends a read of the socket; and a compositor that
// never stops sending cannot hold it.
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server-protocol.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "desktop/startup_deadline.hpp"
#include "fake_compositor.hpp"
#include "wayland/compositor.hpp"
#include "wayland/seat.hpp"

namespace orvinade::testing {
namespace {

class CompositorPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", fake_.runtime_dir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", fake_.socket_name().c_str(), 1);
    desktop::StartupDeadline deadline;
    compositor_.emplace(deadline);
    surface_ = wl_compositor_create_surface(compositor_->globals().compositor);
    seat_.emplace(*compositor_, [this] { return surface_; });
    compositor_->Roundtrip();  // the keyboard asked for
  }
  void TearDown() override {
    for (const wayland::SeatEvent& event : seat_->queue()) {
      if (const auto* keymap = std::get_if<wayland::KeymapText>(&event)) close(keymap->fd);
    }
    seat_.reset();
    wl_surface_destroy(surface_);
    compositor_.reset();
  }
  // Waits until the compositor's messages are there to read.
  void AwaitInput() {
    pollfd in{wl_display_get_fd(compositor_->display()), POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 10000), 1) << "nothing came from the compositor";
  }

  FakeCompositor fake_;
  std::optional<wayland::Compositor> compositor_;
  wl_surface* surface_ = nullptr;
  std::optional<wayland::Seat> seat_;
};

TEST_F(CompositorPumpTest, OnePumpTakesInABurstOfKeymaps) {
  constexpr int kKeymaps = 40;
  fake_.Run([](FakeCompositor::Server& s) {
    wl_resource* keyboard = s.Newest("wl_keyboard");
    ASSERT_NE(keyboard, nullptr);
    for (int i = 0; i < kKeymaps; ++i) {
      const int fd = memfd_create("keymap", MFD_CLOEXEC);
      ASSERT_EQ(write(fd, "", 1), 1);
      wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, 1);
      close(fd);
      // Each on its own, as a compositor sends the keymaps of keyboards taking turns.
      wl_client_flush(s.client());
    }
  });
  AwaitInput();
  compositor_->Pump();
  int keymaps = 0;
  for (const wayland::SeatEvent& event : seat_->queue()) {
    keymaps += std::holds_alternative<wayland::KeymapText>(event) ? 1 : 0;
  }
  EXPECT_EQ(keymaps, kKeymaps) << "the pump left keymaps sent before it for later";
}

TEST_F(CompositorPumpTest, ACompositorThatNeverStopsSendingCannotHoldThePump) {
  std::uint32_t seat_id = 0;
  int client_fd = -1;
  fake_.Run([&](FakeCompositor::Server& s) {
    seat_id = wl_resource_get_id(s.Newest("wl_seat"));
    client_fd = wl_client_get_fd(s.client());
  });
  // wl_seat.capabilities, again and again, written straight to the socket while nothing else
  // writes there: the socket filled first, then kept full, until the pump returns or, should it
  // never, for a long while.
  std::atomic<bool> filled = false;
  std::atomic<bool> stop = false;
  std::atomic<bool> gave_up = false;
  std::thread sender([&] {
    std::vector<std::uint32_t> messages;
    for (int i = 0; i < 1000; ++i) {
      messages.insert(messages.end(), {seat_id, (12u << 16) | WL_SEAT_CAPABILITIES,
                                       WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER});
    }
    const std::size_t bytes = messages.size() * sizeof messages[0];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t sent = 0;  // of the messages' bytes, so that none is cut
    while (!stop && std::chrono::steady_clock::now() < end) {
      const ssize_t n = send(client_fd, reinterpret_cast<const char*>(messages.data()) + sent,
                             bytes - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        filled = true;
        std::this_thread::yield();
      } else {
        sent = (sent + static_cast<std::size_t>(n)) % bytes;
      }
    }
    gave_up = !stop;
  });
  while (!filled) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  compositor_->Pump();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  sender.join();
  RecordProperty("pump_seconds", std::to_string(took));
  EXPECT_FALSE(gave_up) << "the pump went on while the compositor sent, " << took << " s";
}

}  // namespace
}  // namespace orvinade::testing
