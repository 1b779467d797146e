/*
 * One loop hands over the events XCB has ready, then sleeps in poll until the socket or the stop
 * pipe stirs. The destructor writes a byte to that pipe and joins the thread before closing either
 * end.
 */
#include "event_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace orvinade::bench {

EventReader::EventReader(xcb_connection_t* connection, OnEvent on_event, OnLost on_lost)
    : connection_(connection), on_event_(std::move(on_event)), on_lost_(std::move(on_lost)) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe to stop the event reader with");
  }
  // Started last, because Read uses the pipe and the callbacks at once.
  thread_ = std::thread(&EventReader::Read, this);
}

EventReader::~EventReader() {
  if (thread_.joinable()) {
    (void)!write(stop_pipe_[1], "x", 1);
    thread_.join();
  }
  for (const int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void EventReader::Read() {
  pollfd watched[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                       {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    // Drained before each poll: XCB may already hold events taken off the socket, and poll would
    // not wake for those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // Stamped before anything else is done with it: this is the figures' end.
      const Clock::time_point at = Clock::now();
      on_event_(*event, at);
      std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0) {
      on_lost_();
      return;
    }
    watched[0].revents = watched[1].revents = 0;
    poll(watched, 2, -1);
    if (watched[1].revents != 0) return;
  }
}

}  // namespace orvinade::bench
