// The seat's events in their order with the keymaps among them, as a compositor sends them when
// the seat's keyboard changes: each keymap in shared memory as the compositor would hand it over,
// the keys read under the layout in force where they stand, a run of keymaps with no key between
// them compiled once, for the last of them, and every descriptor closed. No compositor is
// involved.
#include "wayland/seat_input.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_events.hpp"

namespace orvinade::testing {
namespace {

using wayland::KeymapText;
using wayland::SeatEvent;
using InputDelivery = wayland::SeatInput;

constexpr std::uint32_t kY = 21;  // 'y' in us, 'z' in de

// A keymap file as a compositor sends it: the text with its NUL, in memory of its own.
KeymapText KeymapFile(const std::string& text) {
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.c_str(), text.size() + 1), static_cast<ssize_t>(text.size() + 1));
  return {fd, static_cast<std::uint32_t>(text.size() + 1)};
}

std::string LayoutText(const char* layout) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = written;
    std::free(written);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return text;
}

// The events of a case, with the keymaps named by layout; "broken" is a text xkbcommon refuses.
struct Event {
  const char* keymap = nullptr;
  desktop::InputEvent input;
};
Event Keymap(const char* layout) {
  return {layout, desktop::ClockEvent{}};
}
Event Down(std::uint32_t key) {
  return {nullptr, desktop::KeyEvent{1000, key + 8, true}};
}
Event Shift(bool on) {
  return {nullptr, desktop::ModifiersEvent{on ? 1u : 0u, 0, 0, 0, 0, 0}};
}
Event Enter() {
  return {nullptr, desktop::MoveEvent{258, 194, std::nullopt}};
}

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

class InputDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* layout : {"us", "de"}) {
      texts_[layout] = LayoutText(layout);
      ASSERT_FALSE(texts_[layout].empty()) << "xkbcommon cannot compile " << layout;
    }
    texts_["broken"] = "xkb_keymap { this is no keymap";
  }

  // The events of a case delivered in order; the keymaps' descriptors are kept to be checked.
  std::vector<Call> Delivered(InputDelivery& delivery, const std::vector<Event>& events) {
    RecordingEvents recorded;
    for (const Event& event : events) {
      if (event.keymap != nullptr) {
        const KeymapText keymap = KeymapFile(texts_[event.keymap]);
        fds_.push_back(keymap.fd);
        delivery.Take(SeatEvent{keymap}, recorded);
      } else {
        delivery.Take(SeatEvent{event.input}, recorded);
      }
    }
    return recorded.calls;
  }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::map<std::string, std::string> texts_;
  std::vector<int> fds_;
};

struct DeliveryCase {
  const char* name;
  std::vector<Event> events;
  std::vector<Call> calls;
};

TEST_F(InputDeliveryTest, EachInputReadsTheKeymapInForceWhereItStands) {
  const std::vector<Call> shifted_move{MouseMove(0, 1, 7.5f, 7.5f)};
  const DeliveryCase cases[] = {
      {"a key before a switch reads as the old layout, one after as the new",
       {Keymap("us"), Down(kY), Keymap("de"), Down(kY), Keymap("us"), Down(kY)},
       {KeyPress('y'), KeyPress('z'), KeyPress('y')}},
      {"of a run of keymaps the last one stands",
       {Keymap("us"), Keymap("de"), Keymap("us"), Keymap("de"), Down(kY)},
       {KeyPress('z')}},
      {"a keymap another follows before any key is never compiled",
       {Keymap("us"), Keymap("broken"), Keymap("de"), Down(kY)},
       {KeyPress('z')}},
      {"modifiers after a keymap not yet compiled apply to it",
       {Keymap("us"), Down(kY), Keymap("de"), Shift(true), Down(kY)},
       {KeyPress('y'), KeyPress('Z')}},
      {"of those the last one stands",
       {Keymap("de"), Shift(true), Shift(false), Down(kY)},
       {KeyPress('z')}},
      {"modifiers for the keymap in force apply at once",
       {Keymap("de"), Down(kY), Shift(true), Down(kY), Shift(false), Down(kY)},
       {KeyPress('z'), KeyPress('Z'), KeyPress('z')}},
      {"a new keymap starts without the old one's modifiers",
       {Keymap("us"), Down(kY), Shift(true), Keymap("de"), Down(kY)},
       {KeyPress('y'), KeyPress('z')}},
      {"a move reads the modifiers kept for the waiting keymap",
       {Keymap("us"), Keymap("de"), Shift(true), Enter()},
       shifted_move},
  };
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputDelivery delivery;
    EXPECT_EQ(Delivered(delivery, c.events), c.calls);
  }
}

TEST_F(InputDeliveryTest, EveryKeymapsDescriptorIsClosedCompiledOrSkipped) {
  {
    InputDelivery delivery;
    Delivered(delivery, {Keymap("us"), Keymap("de")});
    ASSERT_EQ(fds().size(), 2u);
    EXPECT_FALSE(IsOpen(fds()[0])) << "the keymap skipped is still open";
    EXPECT_TRUE(IsOpen(fds()[1])) << "the keymap waiting was closed before it was needed";
    Delivered(delivery, {Down(kY)});
    EXPECT_FALSE(IsOpen(fds()[1])) << "the keymap compiled is still open";
    Delivered(delivery, {Keymap("us")});
    ASSERT_EQ(fds().size(), 3u);
  }
  EXPECT_FALSE(IsOpen(fds()[2])) << "the keymap waiting at the end is still open";
}

TEST_F(InputDeliveryTest, AKeymapNeededThatCannotBeCompiledFails) {
  InputDelivery delivery;
  Delivered(delivery, {Keymap("us"), Down(kY), Keymap("broken")});
  try {
    Delivered(delivery, {Down(kY)});
    ADD_FAILURE() << "a key under a broken keymap was read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot compile the keymap the compositor sent", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace orvinade::testing
