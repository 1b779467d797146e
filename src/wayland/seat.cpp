/*
 * Turns libwayland's callbacks into entries of one queue, emptied later, so that input is acted on
 * outside dispatch. The seat's capabilities decide which devices exist, and each device's listener
 * gets the Seat as its data pointer. Keyboard events are converted without state and queued, while
 * pointer events pass through the seat's reader, which may answer nothing and leave the queue as
 * it was. Key, motion and button times also feed the clock that Now() reckons from.
 */
#include "wayland/seat.hpp"

#include <unistd.h>

#include <utility>

namespace orvinade::wayland {
namespace {

Seat& Of(void* data) {
  return *static_cast<Seat*>(data);
}

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    // The descriptor belongs to this client once it arrives, so a keymap that is not queued must
    // be closed here or it would leak.
    close(fd);
    return;
  }
  // Compiled by the toolkit, outside libwayland, where a failure may be thrown.
  Of(data).Push(KeymapText{fd, size});
}

// The surface is not compared with the window's, as the pointer handlers do, and keys already held
// on entry are not queued.
void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
  Of(data).Push(SeatReader::KeyboardFocus(true));
}

void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
  Of(data).Push(SeatReader::KeyboardFocus(false));
}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t time, std::uint32_t key,
           std::uint32_t state) {
  Of(data).Timed(time);
  Of(data).Push(SeatReader::Key(time, key, state));
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  Of(data).Push(SeatReader::Modifiers(depressed, latched, locked, group));
}

void OnRepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
  Of(data).Push(SeatReader::RepeatInfo(rate, delay));
}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

void OnPointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
  Seat& seat = Of(data);
  seat.PushRead(seat.reader().PointerEnter(surface, seat.surface(), x, y));
}

void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
  Seat& seat = Of(data);
  seat.PushRead(seat.reader().PointerLeave(surface, seat.surface()));
}

void OnMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
  // Noted before the reader decides, so motion over a decoration still brings the clock up to date
  // though it queues nothing.
  Of(data).Timed(time);
  Of(data).PushRead(Of(data).reader().Motion(x, y));
}

void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t time, std::uint32_t button,
              std::uint32_t state) {
  Of(data).Timed(time);
  Of(data).PushRead(Of(data).reader().Button(time, button, state));
}

// libwayland aborts when an event arrives for a null listener entry, so ignored events need
// functions too.
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener kPointerListener = {
    OnPointerEnter, OnPointerLeave, OnMotion,   OnButton,       OnAxis,
    OnFrame,        OnAxisSource,   OnAxisStop, OnAxisDiscrete, OnAxisValue120};

// Release, where the compositor knows it, lets the compositor forget the device too.
void ReleaseKeyboard(wl_keyboard* keyboard) {
  // The release request also destroys the proxy, so just one branch may run; an older object does
  // not have the request, and sending it would be a protocol error.
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}

void ReleasePointer(wl_pointer* pointer) {
  if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(pointer);
  } else {
    wl_pointer_destroy(pointer);
  }
}

}  // namespace

Seat::Seat(Compositor& compositor, std::function<wl_surface*()> window_surface)
    : compositor_(compositor), window_surface_(std::move(window_surface)) {
  compositor.FollowSeatCapabilities(
      [this](wl_seat* seat, std::uint32_t capabilities) { OnCapabilities(seat, capabilities); });
}

Seat::~Seat() {
  // The callback given in the constructor captures this object, so it is replaced before the
  // devices go; the compositor outlives the seat.
  compositor_.FollowSeatCapabilities([](wl_seat*, std::uint32_t) {});
  if (keyboard_ != nullptr) ReleaseKeyboard(keyboard_);
  if (pointer_ != nullptr) ReleasePointer(pointer_);
}

void Seat::OnCapabilities(wl_seat* seat, std::uint32_t capabilities) {
  // The devices of a seat that has gone, or of one no longer followed, go with it: a held key
  // stops repeating and held buttons are let go, as when the devices themselves go.
  if (seat != seat_) OnCapabilities(seat_, 0);
  // The call above passes the followed seat itself, so it goes one level deep: zero capabilities
  // release both devices, and a null seat returns at once.
  seat_ = seat;
  if (seat == nullptr) return;
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  // Acts on changes alone, since capabilities may be announced again: after 3 (pointer and
  // keyboard), 1 releases the keyboard and leaves the pointer as it is.
  if (keyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    ReleaseKeyboard(keyboard_);
    keyboard_ = nullptr;
    // A released keyboard sends no leave event, so the loss of focus is queued by hand.
    Push(SeatReader::KeyboardFocus(false));
  }
  if (pointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_ != nullptr) {
    ReleasePointer(pointer_);
    pointer_ = nullptr;
    Push(reader_.PointerGone());
  }
}

void Seat::Timed(std::uint32_t time) {
  last_time_ = time;
  last_time_seen_ = std::chrono::steady_clock::now();
}

std::uint32_t Seat::Now() const {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - last_time_seen_);
  // Unsigned addition wraps as the 32-bit event times do: 10 ms after 4294967290 gives 4. Before
  // the first timed event it counts from the seat's construction.
  return last_time_ + static_cast<std::uint32_t>(since.count());
}

}  // namespace orvinade::wayland
