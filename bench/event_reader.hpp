// A thread that reads one XCB connection's events as they arrive, each stamped with the moment it
// was read, until it is stopped or the connection is lost. It owns the thread and the pipe that
// stops it; what an event means is the caller's.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orvinade::bench {

class EventReader {
 public:
  using Clock = std::chrono::steady_clock;
  // Called on the reader's thread for every event, and once if the connection is lost.
  using OnEvent = std::function<void(const xcb_generic_event_t& event, Clock::time_point at)>;
  using OnLost = std::function<void()>;

  // Starts reading `connection`, which only this thread reads from now on. Throws
  // std::runtime_error when no pipe can be made to stop it with.
  EventReader(xcb_connection_t* connection, OnEvent on_event, OnLost on_lost);
  ~EventReader();  // stops the thread and joins it
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

 private:
  void Read();

  xcb_connection_t* connection_;
  OnEvent on_event_;
  OnLost on_lost_;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace orvinade::bench
