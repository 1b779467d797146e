// Redirected windows have clip lists of their own, unshaded by their siblings: drawing into one
// under the others still lands in its pixels and is reported by its DAMAGE object, and a read of
// it returns what it holds rather than what covers it.
#include "crowd_watch.hpp"

#include <X11/extensions/Xcomposite.h>
#include <xcb/damage.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "watch_connections.hpp"
#include "x_server.hpp"
#include "xcb_reply.hpp"

namespace orvinade::bench {
namespace {

// How often a waiter looks up while no event comes: a program may have ended meanwhile.
constexpr auto kWakeUp = std::chrono::milliseconds(10);

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("crowd watch: " + why);
}

}  // namespace

CrowdWatch::CrowdWatch(const std::string& display_name) {
  redirecting_.reset(XOpenDisplay(display_name.c_str()));
  if (!redirecting_) Fail("cannot connect to " + display_name);
  Display* display = redirecting_.get();
  int event_base = 0, error_base = 0, major = 0, minor = 2;
  if (XCompositeQueryExtension(display, &event_base, &error_base) == 0 ||
      XCompositeQueryVersion(display, &major, &minor) == 0) {
    Fail("the server has no Composite");
  }
  {
    e2e::XErrorTrap trap(display);
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    if (!trap.Ok()) Fail("the root window's children cannot be redirected");
  }

  WatchConnections connections = ConnectWatch(display_name, "crowd watch");
  events_ = std::move(connections.events);
  capture_ = std::move(connections.capture);
  damage_event_ = connections.damage_event;
  root_ = connections.root;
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

CrowdWatch::~CrowdWatch() = default;

void CrowdWatch::Keep(const xcb_generic_event_t& event, Clock::time_point at) {
  xcb_connection_t* c = events_.get();
  const auto type = static_cast<std::uint8_t>(event.response_type & 0x7f);
  std::optional<Event> kept;
  if (type == damage_event_) {
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(&event);
    kept = Event{at, Kind::kChange, notify->drawable, false};
  } else if (type == XCB_CREATE_NOTIFY) {
    const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(&event);
    // Made before the window can be mapped by a program that waits for nothing, or else
    // reporting the whole window at once: either way no drawing goes unseen. A window
    // destroyed meanwhile answers with an error, which is dropped here.
    if (created->parent == root_) {
      xcb_damage_create(c, xcb_generate_id(c), created->window,
                        XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
      xcb_flush(c);
    }
  } else if (type == XCB_MAP_NOTIFY) {
    kept = Event{at, Kind::kChange, reinterpret_cast<const xcb_map_notify_event_t*>(&event)->window,
                 true};
  } else if (type == XCB_UNMAP_NOTIFY) {
    kept = Event{at, Kind::kUnmapped,
                 reinterpret_cast<const xcb_unmap_notify_event_t*>(&event)->window, false};
  } else if (type == XCB_DESTROY_NOTIFY) {
    kept = Event{at, Kind::kDestroyed,
                 reinterpret_cast<const xcb_destroy_notify_event_t*>(&event)->window, false};
  }
  if (kept) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(*kept);
    arrived_.notify_all();
  }
}

void CrowdWatch::Take(Clock::time_point until) {
  const std::lock_guard lock(mutex_);
  while (!queue_.empty() && queue_.front().at <= until) {
    const Event event = queue_.front();
    queue_.pop_front();
    if (event.kind == Kind::kDestroyed) {
      windows_.erase(event.window);
      continue;
    }
    Tracked& window = windows_[event.window];
    if (event.kind == Kind::kUnmapped) {
      window.mapped = false;
      window.changed.reset();
      continue;
    }
    // A map counts as a change too: a window whose background is a frame shows it undrawn.
    if (event.map) window.mapped = true;
    if (window.changed) {
      window.changed->last = event.at;
    } else {
      window.changed = Span{event.at, event.at};
    }
  }
}

void CrowdWatch::Forget() {
  Take(Clock::now());
  for (auto& [id, window] : windows_) {
    window.shown = false;
    window.changed.reset();
  }
}

std::vector<FrameShown> CrowdWatch::WaitForFrames(std::size_t count,
                                                  const e2e::FrameMatcher& matcher,
                                                  Clock::time_point deadline,
                                                  const std::function<bool()>& keep_waiting) {
  std::vector<FrameShown> shown;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      arrived_.wait_until(lock, std::min(deadline, Clock::now() + kWakeUp),
                          [this] { return !queue_.empty() || lost_; });
      if (lost_) Fail("the connection to the X server was lost");
    }
    // Every change taken here arrived before the reads below were asked for, so a read that
    // shows no frame clears those of its window; the rest wait for the next round.
    Take(Clock::now());
    std::vector<xcb_window_t> due;
    for (const auto& [id, window] : windows_) {
      if (window.mapped && !window.shown && window.changed) due.push_back(id);
    }
    for (const xcb_window_t id : due) {
      Clock::time_point read;
      const auto capture = pixels_->Read(id, &read);
      const int frame = capture ? matcher.Identify(*capture).frame : -1;
      auto found = windows_.find(id);
      if (found == windows_.end()) continue;
      if (frame < 0) {
        found->second.changed.reset();
        continue;
      }
      // The drawing that completed the frame may have arrived while the pixels were read, so
      // the last one by then is taken: a later drawing in that span makes the figure late by as
      // much, never early.
      const Span before = *found->second.changed;
      Take(read);
      found = windows_.find(id);
      const Span span = found != windows_.end() && found->second.changed
                            ? Span{before.first, found->second.changed->last}
                            : before;
      if (found != windows_.end()) {
        found->second.shown = true;
        found->second.changed.reset();
      }
      shown.push_back(FrameShown{span.last, span.first, frame, id});
      if (shown.size() >= count) return shown;
    }
    if (Clock::now() >= deadline || !keep_waiting()) return shown;
  }
}

std::optional<pid_t> CrowdWatch::ClientPid(xcb_window_t window) {
  xcb_connection_t* c = capture_.get();
  const xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  const XcbReply<xcb_res_query_client_ids_reply_t> reply{
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &asked), nullptr)};
  if (!reply) return std::nullopt;
  for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
       xcb_res_client_id_value_next(&ids)) {
    // The value's first member says which client and what kind of id it is.
    const auto& [client, value_length] = *ids.data;
    if ((client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(ids.data) == 1) {
      return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
    }
  }
  return std::nullopt;
}

}  // namespace orvinade::bench
