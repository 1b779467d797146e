// Events come on a connection of their own so that nothing but the reader thread ever reads its
// socket: a reply read on the same connection would pull events in unseen and delay their stamps.
// DAMAGE in raw-rectangle mode on the root window reports drawing into any window on the screen.
#include "screen_watch.hpp"

#include <xcb/damage.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "watch_connections.hpp"
#include "xcb_reply.hpp"

namespace orvinade::bench {
namespace {

// How often a waiter looks up while no event comes: the program may have ended meanwhile.
constexpr auto kWakeUp = std::chrono::milliseconds(10);

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("screen watch: " + why);
}

bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  const XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)};
  return !error;
}

}  // namespace

ScreenWatch::ScreenWatch(const std::string& display_name) {
  WatchConnections connections = ConnectWatch(display_name, "screen watch");
  events_ = std::move(connections.events);
  capture_ = std::move(connections.capture);
  damage_event_ = connections.damage_event;
  const xcb_window_t root = connections.root;
  xcb_connection_t* c = events_.get();
  // Windows mapped before the watch began; any later change arrives as an event.
  const XcbReply<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)};
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const XcbReply<xcb_get_window_attributes_reply_t> attributes{
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr)};
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        mapped_.push_back(children[i]);
      }
    }
  }
  if (!Succeeded(c, xcb_damage_create_checked(c, xcb_generate_id(c), root,
                                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES))) {
    Fail("the root window refuses a damage object");
  }
  pixels_.emplace(capture_.get());
  reader_.emplace(
      events_.get(),
      [this](const xcb_generic_event_t& event, Clock::time_point at) { Keep(event, at); },
      [this] {
        const std::lock_guard lock(mutex_);
        lost_ = true;
        arrived_.notify_all();
      });
}

ScreenWatch::~ScreenWatch() = default;

void ScreenWatch::Keep(const xcb_generic_event_t& event, Clock::time_point at) {
  const auto type = static_cast<std::uint8_t>(event.response_type & 0x7f);
  std::optional<Event> kept;
  if (type == damage_event_) {
    kept = Event{at, Kind::kChange, 0};
  } else if (type == XCB_MAP_NOTIFY) {
    kept =
        Event{at, Kind::kChange, reinterpret_cast<const xcb_map_notify_event_t*>(&event)->window};
  } else if (type == XCB_UNMAP_NOTIFY) {
    kept =
        Event{at, Kind::kGone, reinterpret_cast<const xcb_unmap_notify_event_t*>(&event)->window};
  } else if (type == XCB_DESTROY_NOTIFY) {
    kept =
        Event{at, Kind::kGone, reinterpret_cast<const xcb_destroy_notify_event_t*>(&event)->window};
  }
  if (kept) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(*kept);
    arrived_.notify_all();
  }
}

std::optional<ScreenWatch::Span> ScreenWatch::Take(Clock::time_point until) {
  std::optional<Span> changed;
  const std::lock_guard lock(mutex_);
  while (!queue_.empty() && queue_.front().at <= until) {
    const Event event = queue_.front();
    queue_.pop_front();
    if (event.kind == Kind::kGone) {
      std::erase(mapped_, event.window);
      continue;
    }
    if (event.window != 0 &&
        std::find(mapped_.begin(), mapped_.end(), event.window) == mapped_.end()) {
      mapped_.push_back(event.window);
    }
    // A map counts as a change too: a window whose background is a frame shows it undrawn.
    if (changed) {
      changed->last = event.at;
    } else {
      changed = Span{event.at, event.at};
    }
  }
  return changed;
}

void ScreenWatch::Forget() {
  (void)Take(Clock::now());
}

std::optional<FrameShown> ScreenWatch::WaitForFrame(const e2e::FrameMatcher& matcher,
                                                    Clock::time_point deadline,
                                                    const std::function<bool()>& keep_waiting) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      arrived_.wait_until(lock, std::min(deadline, Clock::now() + kWakeUp),
                          [this] { return !queue_.empty() || lost_; });
      if (lost_) Fail("the connection to the X server was lost");
    }
    // Every change taken here arrived before the reads below were asked for, so a read that
    // shows no frame clears them all; those that arrive meanwhile wait for the next round.
    if (const auto changed = Take(Clock::now())) {
      const std::vector<xcb_window_t> windows = mapped_;
      for (const xcb_window_t window : windows) {
        Clock::time_point read;
        const auto capture = pixels_->Read(window, &read);
        if (!capture) continue;
        const e2e::FrameMatch match = matcher.Identify(*capture);
        if (match.frame < 0) continue;
        // The drawing that completed the frame may have arrived while the pixels were read, so
        // the last one by then is taken: a later drawing in that span makes the figure late by
        // as much, never early.
        const auto during = Take(read);
        return FrameShown{during ? during->last : changed->last, changed->first, match.frame,
                          window};
      }
    }
    if (Clock::now() >= deadline || !keep_waiting()) return std::nullopt;
  }
}

std::optional<std::uint64_t> ScreenWatch::PixmapBytes(xcb_window_t window) {
  xcb_connection_t* c = capture_.get();
  const XcbReply<xcb_res_query_client_pixmap_bytes_reply_t> reply{
      xcb_res_query_client_pixmap_bytes_reply(c, xcb_res_query_client_pixmap_bytes(c, window),
                                              nullptr)};
  if (!reply) return std::nullopt;
  return static_cast<std::uint64_t>(reply->bytes_overflow) << 32 | reply->bytes;
}

}  // namespace orvinade::bench
