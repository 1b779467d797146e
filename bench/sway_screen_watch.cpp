/*
 * Copies a region of a wlroots output into shared memory and returns it as RGB with its
 * presentation time. The constructor binds the compositor's globals; each copy then runs through
 * Take, which asks for a frame, waits for the buffer layout the compositor offers, hands over a
 * matching buffer and waits for the result. The listeners only record events in a Frame on Take's
 * stack, and Dispatch is what makes them run. The shared memory is kept between copies and
 * replaced when a larger one is needed, so one copy must finish before the next starts.
 */
#include "sway_screen_watch.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace orvinade::bench {
namespace {

// wlr-screencopy-unstable-v1 at version 2 (copy_with_damage). Its XML is not packaged for Debian;
// the requests and events used here need no more than their names and signatures.
extern const wl_interface kFrame;
// One entry for each argument of "nioiiii": the interface of the new object or the object passed,
// null for plain integers. "nio" uses the first three.
const wl_interface* kCaptureRegionTypes[] = {
    &kFrame, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_message kManagerRequests[] = {
    {"capture_output", "nio", kCaptureRegionTypes},
    {"capture_output_region", "nioiiii", kCaptureRegionTypes},
    {"destroy", "", nullptr},
};
const wl_interface kManager = {"zwlr_screencopy_manager_v1", 1, 3, kManagerRequests, 0, nullptr};
const wl_interface* kCopyTypes[] = {&wl_buffer_interface};
// A request's position is its opcode, so the order must match the kFrame... constants below. The
// leading 2 in a signature is the protocol version that introduced the message.
const wl_message kFrameRequests[] = {
    {"copy", "o", kCopyTypes}, {"destroy", "", nullptr}, {"copy_with_damage", "2o", kCopyTypes}};
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};
// Events are numbered by position too, and FrameListener must keep the same order: libwayland
// picks the handler by that number.
const wl_message kFrameEvents[] = {{"buffer", "uuuu", kNoTypes},
                                   {"flags", "u", kNoTypes},
                                   {"ready", "uuu", kNoTypes},
                                   {"failed", "", kNoTypes},
                                   {"damage", "2uuuu", kNoTypes}};
const wl_interface kFrame = {"zwlr_screencopy_frame_v1", 2, 3, kFrameRequests, 5, kFrameEvents};

constexpr std::uint32_t kFrameCopy = 0;
constexpr std::uint32_t kFrameDestroy = 1;
constexpr std::uint32_t kFrameCopyWithDamage = 2;
// Bound at exactly this version even where the compositor offers more, because the tables above
// describe no later events.
constexpr std::uint32_t kManagerVersion = 2;
constexpr std::uint32_t kCaptureOutputRegion = 1;

}  // namespace

// The progress of one copy, filled in by the listeners: first offered with the buffer's layout,
// then ready or failed.
struct SwayScreenWatch::Frame {
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered = false;
  bool ready = false;
  bool failed = false;
  std::chrono::steady_clock::time_point presented;
};

namespace {

using Frame = SwayScreenWatch::Frame;

struct FrameListener {
  void (*buffer)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  void (*flags)(void*, wl_proxy*, std::uint32_t);
  void (*ready)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t);
  void (*failed)(void*, wl_proxy*);
  void (*damage)(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
};

// The events of no interest still get empty handlers, since libwayland aborts on a null one.
const FrameListener kFrameListener = {
    [](void* data, wl_proxy*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
       std::uint32_t stride) {
      auto& f = *static_cast<Frame*>(data);
      f.format = format, f.width = width, f.height = height, f.stride = stride;
      f.offered = true;
    },
    [](void*, wl_proxy*, std::uint32_t) {},
    [](void* data, wl_proxy*, std::uint32_t sec_hi, std::uint32_t sec_lo, std::uint32_t nsec) {
      auto& f = *static_cast<Frame*>(data);
      // wlroots presents on CLOCK_MONOTONIC, which is the steady clock's here.
      const std::uint64_t sec = (static_cast<std::uint64_t>(sec_hi) << 32) | sec_lo;
      f.presented = std::chrono::steady_clock::time_point(std::chrono::seconds(sec) +
                                                          std::chrono::nanoseconds(nsec));
      f.ready = true;
    },
    [](void* data, wl_proxy*) { static_cast<Frame*>(data)->failed = true; },
    [](void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
};

struct Globals {
  wl_shm* shm = nullptr;
  wl_output* output = nullptr;
  wl_proxy* manager = nullptr;
};

// Keeps the first global of each kind, so with several outputs the first announced is the one
// copied. A screencopy manager that is too old stays null, which the constructor reports.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && g.shm == nullptr) {
    g.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && g.output == nullptr) {
    g.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  } else if (std::strcmp(interface, kManager.name) == 0 && g.manager == nullptr) {
    if (version >= kManagerVersion) {
      g.manager =
          static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, kManagerVersion));
    }
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

SwayScreenWatch::SwayScreenWatch(const std::string& runtime_dir, const std::string& socket) {
  display_ = wl_display_connect((runtime_dir + "/" + socket).c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot connect to " + socket);
  Globals g;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, &g);
  // The registry announces its globals asynchronously; the round trip returns once they have
  // arrived and OnGlobal has run for them.
  wl_display_roundtrip(display_);
  shm_ = g.shm, output_ = g.output, manager_ = g.manager;
  if (shm_ == nullptr || output_ == nullptr || manager_ == nullptr) {
    throw std::runtime_error("the compositor offers no wl_shm, wl_output or screencopy version 2");
  }
}

SwayScreenWatch::~SwayScreenWatch() {
  if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
  if (memory_ != nullptr) munmap(memory_, size_);
  if (fd_ >= 0) close(fd_);
  // Last, because destroying the pool sends a request over this connection.
  wl_display_disconnect(display_);
}

// True means only that events were read, not that the copy is done, so callers loop on the Frame's
// flags.
bool SwayScreenWatch::Dispatch(std::optional<std::chrono::steady_clock::time_point> until) {
  if (!until) {
    if (wl_display_dispatch(display_) < 0) throw std::runtime_error("the compositor went away");
    return true;
  }
  // libwayland refuses to start a read while events are still queued, so those are dispatched
  // first.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      throw std::runtime_error("the compositor went away");
    }
  }
  // Requests may still sit in the client's buffer; unsent, they would get no answer and the poll
  // would wait in vain.
  wl_display_flush(display_);
  // Rounded up so that 0.3 ms left still waits 1 ms instead of giving up early. A deadline already
  // past never reaches poll, where a negative timeout would mean waiting without end.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
  pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
  if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
    // A prepared read must end in either a read or a cancel.
    wl_display_cancel_read(display_);
    return false;
  }
  if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
    throw std::runtime_error("the compositor went away");
  }
  return true;
}

std::optional<PresentedShot> SwayScreenWatch::Copy(int x, int y, int width, int height) {
  return Take(x, y, width, height, std::nullopt);
}

std::optional<PresentedShot> SwayScreenWatch::CopyDamaged(
    int x, int y, int width, int height, std::chrono::steady_clock::time_point until) {
  return Take(x, y, width, height, until);
}

// `damaged_until` both selects the copy that waits for damage and bounds that wait; the wait for
// the buffer offer has no deadline.
std::optional<PresentedShot> SwayScreenWatch::Take(
    int x, int y, int width, int height,
    std::optional<std::chrono::steady_clock::time_point> damaged_until) {
  Frame frame;
  // The null holds the place of the new frame's id, and the 0 leaves the cursor out of the copy.
  auto* proxy = wl_proxy_marshal_constructor(manager_, kCaptureOutputRegion, &kFrame, nullptr, 0,
                                             output_, x, y, width, height);
  wl_proxy_add_listener(
      proxy, reinterpret_cast<void (**)(void)>(const_cast<FrameListener*>(&kFrameListener)),
      &frame);
  while (!frame.offered && !frame.failed) Dispatch(std::nullopt);
  std::optional<PresentedShot> shot;
  if (frame.offered && !frame.failed) {
    const std::size_t bytes = static_cast<std::size_t>(frame.stride) * frame.height;
    // Memory only grows: after a 100x100 copy at stride 400 (40,000 bytes), a 50x50 one at stride
    // 200 (10,000) reuses the pool from offset 0.
    if (bytes > size_) {
      if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
      if (memory_ != nullptr) munmap(memory_, size_);
      if (fd_ >= 0) close(fd_);
      fd_ = memfd_create("orvinade-bench-copy", MFD_CLOEXEC);
      if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        throw std::runtime_error("no memory for the copy");
      }
      // Shared, so that what the compositor writes through its own mapping of the descriptor shows
      // up here.
      memory_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
      if (memory_ == MAP_FAILED) throw std::runtime_error("cannot map the copy");
      size_ = bytes;
      pool_ = wl_shm_create_pool(shm_, fd_, static_cast<std::int32_t>(bytes));
    }
    // Size, stride and format must be those the compositor offered, or it rejects the buffer.
    wl_buffer* buffer = wl_shm_pool_create_buffer(
        pool_, 0, static_cast<std::int32_t>(frame.width), static_cast<std::int32_t>(frame.height),
        static_cast<std::int32_t>(frame.stride), frame.format);
    wl_proxy_marshal(proxy, damaged_until ? kFrameCopyWithDamage : kFrameCopy, buffer);
    while (!frame.ready && !frame.failed && Dispatch(damaged_until)) {
    }
    // The loop also ends on failure or at the deadline; only `ready` says that the memory holds
    // the pixels.
    if (frame.ready) {
      PresentedShot out;
      out.presented = frame.presented;
      // The offered size, not the requested one: output scaling or clipping at the output's edge
      // can make them differ.
      out.capture.width = static_cast<int>(frame.width);
      out.capture.height = static_cast<int>(frame.height);
      out.capture.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
      const auto* base = static_cast<const std::uint8_t*>(memory_);
      // XRGB8888 and XBGR8888 are the formats a pixman renderer offers.
      const bool bgr =
          frame.format == WL_SHM_FORMAT_XBGR8888 || frame.format == WL_SHM_FORMAT_ABGR8888;
      for (std::uint32_t row = 0; row < frame.height; ++row) {
        for (std::uint32_t col = 0; col < frame.width; ++col) {
          // Rows are stepped by stride, which may exceed four bytes times the width.
          const std::uint8_t* p = base + static_cast<std::size_t>(row) * frame.stride +
                                  static_cast<std::size_t>(col) * 4;
          std::uint8_t* q = out.capture.At(static_cast<int>(col), static_cast<int>(row));
          // The format names describe a little-endian word, so XRGB8888 lies in memory as B, G, R,
          // X: bytes 40 80 FF 00 become red FF, green 80, blue 40. The fourth byte is dropped.
          q[0] = bgr ? p[0] : p[2];
          q[1] = p[1];
          q[2] = bgr ? p[2] : p[0];
        }
      }
      shot = std::move(out);
    }
    wl_buffer_destroy(buffer);
  }
  // The request frees the compositor's frame, ending a copy still waiting for damage; the next
  // call frees the client's proxy. Both come before `frame`, which the listener points to, goes
  // out of scope.
  wl_proxy_marshal(proxy, kFrameDestroy);
  wl_proxy_destroy(proxy);
  return shot;
}

}  // namespace orvinade::bench
