// What the server showed in the viewer's window, seen over a connection of the watch's own: the
// window's pixels when asked, and, from DAMAGE reports on that same connection, every copy of a
// whole picture into the window's visible inner surface. The server answers a read only after
// every report it sent before it, so each read comes with the exact number of copies the server
// had made before it took the pixels, however long the reader was kept waiting. It owns its
// connection alone; it never draws, maps or sends input.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "capture.hpp"

namespace orvinade::e2e {

struct WindowRead {
  std::optional<Capture> capture;  // nullopt once the window is gone or unmapped
  // Pictures the server copied into the inner surface, since the watch began, before it took
  // the pixels; a repaint after an exposure copies the shown picture once more and is not
  // counted once the edge it draws next has been reported.
  long shows = 0;
};

class WindowWatch {
 public:
  // Connects to `display_name` and watches `window`; throws std::runtime_error when the server
  // cannot be reached, has no DAMAGE or refuses to watch the window.
  WindowWatch(const std::string& display_name, std::uint32_t window);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  WindowRead Read();

 private:
  // What one drawing did to the window, from the rectangles of one report.
  enum class Drawing { kCopy, kEdge, kOther };
  // Counts the reports the server sent before the request numbered `boundary`; keeps the rest.
  void Count(unsigned int boundary);
  void Account(Drawing drawing);
  std::optional<Capture> Convert(const xcb_get_image_reply_t& image, int width, int height) const;

  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  std::uint32_t window_;
  std::uint8_t damage_event_ = 0;
  std::uint32_t red_mask_ = 0, green_mask_ = 0, blue_mask_ = 0;

  // Reports read from the socket after a read's answer, for the next read to count.
  std::deque<xcb_generic_event_t*> held_;
  // The report under way: its rectangles come as several events.
  bool report_open_ = false;
  bool report_all_inner_ = true;
  bool report_all_edge_ = true;
  long report_area_ = 0;
  Drawing last_ = Drawing::kOther;
  long copies_ = 0;
  long repaints_ = 0;
};

}  // namespace orvinade::e2e
