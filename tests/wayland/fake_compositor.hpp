// A Wayland compositor for the tests, on libwayland-server in a thread of its own, with its socket
// in a runtime folder of its own: it offers what the viewer needs (wl_compositor 4, wl_shm with
// XRGB8888, xdg_wm_base and a seat with a keyboard and a pointer), takes every request and
// answers none, and does on its own thread what a test asks: sends input, removes and adds seats,
// posts protocol errors, writes raw bytes to the client. Test code only; it knows nothing of the
// viewer.
#pragma once

#include <wayland-server-core.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvinade::testing {

class FakeCompositor {
 public:
  // What a step sees, on the compositor's thread.
  class Server {
   public:
    wl_display* display() const { return display_; }
    // The first client that connected; null before one did.
    wl_client* client() const;
    // The client's live objects of `interface` ("wl_keyboard"), oldest first.
    std::vector<wl_resource*> Objects(const std::string& interface) const;
    wl_resource* Newest(const std::string& interface) const;
    // The object whose request made `object`; null for one bound from a global.
    wl_resource* Parent(wl_resource* object) const;
    // The requests taken so far, as "interface.request".
    const std::vector<std::string>& requests() const { return requests_; }

    // A seat with a keyboard and a pointer, offered from now on.
    wl_global* AddSeat();
    // Takes the seat's global away, as a compositor does when a seat goes.
    void RemoveSeat(wl_global* seat);
    wl_global* first_seat() const { return first_seat_; }
    // With this set, a destroy request leaves the object alive here, as a compositor that has
    // not seen it yet would.
    void KeepDestroyedObjects() { keep_destroyed_ = true; }

   private:
    friend class FakeCompositor;
    static int Dispatch(const void*, void* target, std::uint32_t opcode, const wl_message* message,
                        wl_argument* args);
    static void Forget(wl_resource* resource);
    wl_resource* Track(wl_client* client, const wl_interface* interface, int version,
                       std::uint32_t id, wl_resource* parent = nullptr);

    wl_display* display_ = nullptr;
    wl_global* first_seat_ = nullptr;
    std::vector<wl_resource*> objects_;
    std::map<wl_resource*, wl_resource*> parents_;
    std::vector<std::string> requests_;
    bool keep_destroyed_ = false;
  };

  // Listens on a socket of its own; throws std::runtime_error when it cannot.
  FakeCompositor();
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  // For a client: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket_name() const { return socket_name_; }

  // Runs `step` on the compositor's thread, sends what it queued, and returns once it has run.
  void Run(const std::function<void(Server&)>& step);

 private:
  static int OnWake(int fd, std::uint32_t mask, void* data);
  void Loop();

  Server server_;
  std::string runtime_dir_;
  std::string socket_name_;
  int wake_fd_ = -1;
  wl_event_source* wake_ = nullptr;
  bool running_ = true;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::function<void(Server&)>> steps_;
  std::uint64_t steps_run_ = 0;
  std::uint64_t steps_asked_ = 0;
  std::thread thread_;
};

}  // namespace orvinade::testing
