// The seat followed through a fake compositor: keys, buttons and the pointer come from the seat's
// devices, a seat whose global is removed takes them with it (a held key stops repeating, held
// buttons are let go, the devices are released), and a seat offered later is bound and followed.
#include "wayland/seat.hpp"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "desktop/startup_deadline.hpp"
#include "fake_compositor.hpp"
#include "recording_events.hpp"
#include "wayland/compositor.hpp"
#include "wayland/seat_input.hpp"

namespace orvinade::testing {
namespace {

constexpr std::uint32_t kKeyA = 30;
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kPressedAt = 10000;

// The us keymap in a file of its own, as a compositor hands it over.
int UsKeymap(std::uint32_t& size) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text =
      keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  int fd = -1;
  if (text != nullptr) {
    size = static_cast<std::uint32_t>(std::strlen(text) + 1);
    fd = memfd_create("keymap", MFD_CLOEXEC);
    if (write(fd, text, size) != static_cast<ssize_t>(size)) {
      close(fd);
      fd = -1;
    }
  }
  std::free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return fd;
}

// The newest keyboard's keymap and a key pressed on it at `time`.
void PressA(FakeCompositor::Server& s, std::uint32_t time) {
  wl_resource* keyboard = s.Newest("wl_keyboard");
  ASSERT_NE(keyboard, nullptr) << "the viewer has no keyboard";
  std::uint32_t size = 0;
  const int fd = UsKeymap(size);
  ASSERT_GE(fd, 0);
  wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  close(fd);
  wl_keyboard_send_repeat_info(keyboard, 25, 600);
  wl_keyboard_send_key(keyboard, 1, time, kKeyA, WL_KEYBOARD_KEY_STATE_PRESSED);
}

class SeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", fake_.runtime_dir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", fake_.socket_name().c_str(), 1);
    desktop::StartupDeadline deadline;
    compositor_.emplace(deadline);
    surface_ = wl_compositor_create_surface(compositor_->globals().compositor);
    seat_.emplace(*compositor_, [this] { return surface_; });
    compositor_->Roundtrip();  // the keyboard and pointer asked for
  }
  void TearDown() override {
    seat_.reset();
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    compositor_.reset();
  }

  // What has come so far, handed to the translation; then the repeats due at `now`.
  std::vector<Call> Delivered(std::optional<std::uint32_t> now = std::nullopt) {
    compositor_->Roundtrip();
    RecordingEvents events;
    std::deque<wayland::SeatEvent>& queue = seat_->queue();
    while (!queue.empty()) {
      input_.Take(queue.front(), events);
      queue.pop_front();
    }
    if (now) input_.Tell(*now, events);
    return events.calls;
  }
  // Three round trips: a global heard, its bind taken and answered, the devices asked for.
  void Settle() {
    for (int i = 0; i < 3; ++i) compositor_->Roundtrip();
  }
  bool Requested(const std::string& request) {
    compositor_->Roundtrip();  // what the last events made the viewer ask
    bool seen = false;
    fake_.Run([&](FakeCompositor::Server& s) {
      seen = std::find(s.requests().begin(), s.requests().end(), request) != s.requests().end();
    });
    return seen;
  }

  FakeCompositor fake_;
  std::optional<wayland::Compositor> compositor_;
  wl_surface* surface_ = nullptr;
  std::optional<wayland::Seat> seat_;
  wayland::SeatInput input_;
};

TEST_F(SeatTest, ARemovedSeatTakesItsDevicesAndOneOfferedLaterIsFollowed) {
  // A key and the left button held, the pointer on the picture.
  fake_.Run([](FakeCompositor::Server& s) {
    PressA(s, kPressedAt);
    wl_resource* pointer = s.Newest("wl_pointer");
    ASSERT_NE(pointer, nullptr) << "the viewer has no pointer";
    wl_pointer_send_enter(pointer, 2, s.Newest("wl_surface"), wl_fixed_from_int(258),
                          wl_fixed_from_int(194));
    wl_pointer_send_button(pointer, 3, kPressedAt, kBtnLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    wl_pointer_send_frame(pointer);
  });
  EXPECT_EQ(Delivered(kPressedAt + 600),
            (std::vector<Call>{KeyPress('a'), MouseMove(0, 0, 7.5f, 7.5f), KeyPress('a')}))
      << "the key did not repeat while held";

  fake_.Run([](FakeCompositor::Server& s) { s.RemoveSeat(s.first_seat()); });
  EXPECT_EQ(Delivered(kPressedAt + 5000), std::vector<Call>{}) << "the key repeats without a seat";
  EXPECT_TRUE(Requested("wl_keyboard.release"));
  EXPECT_TRUE(Requested("wl_pointer.release"));
  EXPECT_TRUE(Requested("wl_seat.release"));

  fake_.Run([](FakeCompositor::Server& s) { s.AddSeat(); });
  Settle();
  fake_.Run([](FakeCompositor::Server& s) {
    ASSERT_EQ(s.Objects("wl_keyboard").size(), 1u) << "the new seat's keyboard was not asked for";
    PressA(s, kPressedAt + 6000);
    wl_resource* pointer = s.Newest("wl_pointer");
    ASSERT_NE(pointer, nullptr) << "the new seat's pointer was not asked for";
    // Beyond the picture: a move there reaches the handler only while a button is held.
    wl_pointer_send_enter(pointer, 5, s.Newest("wl_surface"), wl_fixed_from_int(258),
                          wl_fixed_from_int(194));
    wl_pointer_send_motion(pointer, kPressedAt + 6000, wl_fixed_from_int(600),
                           wl_fixed_from_int(200));
    wl_pointer_send_frame(pointer);
  });
  EXPECT_EQ(Delivered(), (std::vector<Call>{KeyPress('a'), MouseMove(0, 0, 7.5f, 7.5f)}))
      << "the button held on the seat that went is still held";
}

TEST_F(SeatTest, ASecondSeatTakesOverWhenTheFirstGoes) {
  fake_.Run([](FakeCompositor::Server& s) { s.AddSeat(); });
  Settle();
  fake_.Run([](FakeCompositor::Server& s) {
    EXPECT_EQ(s.Objects("wl_seat").size(), 1u) << "a second seat was bound beside the first";
    s.RemoveSeat(s.first_seat());
  });
  Settle();
  EXPECT_TRUE(Requested("wl_seat.release"));
  fake_.Run([](FakeCompositor::Server& s) {
    const std::vector<wl_resource*> keyboards = s.Objects("wl_keyboard");
    ASSERT_EQ(keyboards.size(), 1u);
    EXPECT_EQ(s.Objects("wl_seat"), std::vector<wl_resource*>{s.Parent(keyboards[0])})
        << "the keyboard is not the second seat's";
    PressA(s, kPressedAt);
  });
  EXPECT_EQ(Delivered(), std::vector<Call>{KeyPress('a')});
}

}  // namespace
}  // namespace orvinade::testing
