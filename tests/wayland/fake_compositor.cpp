/*
 * Runs a libwayland-server display on a thread of its own and lets other threads run steps there.
 * Binding a global makes a resource through Track; its requests then arrive in Dispatch, which
 * tracks the objects they create, and Forget drops a resource when libwayland destroys it. Run
 * queues a step under the mutex, wakes the event loop through an eventfd and blocks until OnWake
 * has run it. The Server's lists take no lock, since they are meant to be touched on that thread
 * while it runs.
 */
#include "fake_compositor.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "xdg-shell-client-protocol.h"  // the interface tables are the same on either side

namespace orvinade::testing {
namespace {

constexpr const char* kSocketName = "wayland-fake";

void Quiet(const char*, va_list) {}

FakeCompositor::Server& Of(void* data) {
  return *static_cast<FakeCompositor::Server*>(data);
}

}  // namespace

wl_client* FakeCompositor::Server::client() const {
  // New clients join the end of libwayland's list, so the link after the head is the oldest one
  // still connected.
  wl_list* clients = wl_display_get_client_list(display_);
  if (wl_list_empty(clients)) return nullptr;
  return wl_client_from_link(clients->next);
}

std::vector<wl_resource*> FakeCompositor::Server::Objects(const std::string& interface) const {
  std::vector<wl_resource*> found;
  for (wl_resource* resource : objects_) {
    if (interface == wl_resource_get_class(resource)) found.push_back(resource);
  }
  return found;
}

wl_resource* FakeCompositor::Server::Newest(const std::string& interface) const {
  const std::vector<wl_resource*> found = Objects(interface);
  return found.empty() ? nullptr : found.back();
}

wl_resource* FakeCompositor::Server::Parent(wl_resource* object) const {
  const auto found = parents_.find(object);
  return found != parents_.end() ? found->second : nullptr;
}

wl_resource* FakeCompositor::Server::Track(wl_client* client, const wl_interface* interface,
                                           int version, std::uint32_t id, wl_resource* parent) {
  wl_resource* resource = wl_resource_create(client, interface, version, id);
  // One dispatcher stands in for a table of handlers per interface; `this` is the user data that
  // Of turns back into the Server, and Forget also runs when a client's departure destroys its
  // objects.
  wl_resource_set_dispatcher(resource, Dispatch, nullptr, this, Forget);
  objects_.push_back(resource);
  parents_[resource] = parent;
  return resource;
}

void FakeCompositor::Server::Forget(wl_resource* resource) {
  Server& server = Of(wl_resource_get_user_data(resource));
  std::erase(server.objects_, resource);
  server.parents_.erase(resource);
}

// Every request of every object: noted, its new objects made, its descriptors closed, a
// destructor honoured. Nothing is answered.
int FakeCompositor::Server::Dispatch(const void*, void* target, std::uint32_t,
                                     const wl_message* message, wl_argument* args) {
  auto* resource = static_cast<wl_resource*>(target);
  Server& server = Of(wl_resource_get_user_data(resource));
  server.requests_.push_back(std::string(wl_resource_get_class(resource)) + "." + message->name);
  int i = 0;
  // i counts arguments, not characters: since-version digits and the nullable mark '?' are skipped
  // without advancing it. In "2i" the 'i' is args[0]; in "no" the 'n' makes an object from args[0]
  // and the 'o' is args[1].
  for (const char* type = message->signature; *type != 0; ++type) {
    if ((*type >= '0' && *type <= '9') || *type == '?') continue;
    if (*type == 'n' && message->types[i] != nullptr) {
      server.Track(wl_resource_get_client(resource), message->types[i],
                   wl_resource_get_version(resource), args[i].n, resource);
    } else if (*type == 'h') {
      // A descriptor received with a request belongs to its handler and would stay open otherwise.
      close(args[i].h);
    }
    ++i;
  }
  const std::string name = message->name;
  // Comes last, since destroying the resource frees it. When it is kept instead, an error can
  // still be posted on an object the client has dropped.
  if ((name == "destroy" || name == "release") && !server.keep_destroyed_) {
    wl_resource_destroy(resource);
  }
  return 0;
}

wl_global* FakeCompositor::Server::AddSeat() {
  return wl_global_create(
      display_, &wl_seat_interface, 5, this,
      [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* seat =
            Of(data).Track(client, &wl_seat_interface, static_cast<int>(version), id);
        wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
        if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(seat, "seat0");
      });
}

void FakeCompositor::Server::RemoveSeat(wl_global* seat) {
  // Clients are told at once; the global itself may go once they had time to hear it.
  wl_global_remove(seat);
}

FakeCompositor::FakeCompositor() {
  wl_log_set_handler_server(Quiet);
  // mkdtemp writes over the six X's in place; the folder's fresh name lets several compositors use
  // the same socket name.
  runtime_dir_ = (std::filesystem::temp_directory_path() / "orvinade-compositor-XXXXXX").string();
  if (mkdtemp(runtime_dir_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  socket_name_ = kSocketName;
  const std::string path = runtime_dir_ + "/" + socket_name_;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (listener < 0 ||
      bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    if (listener >= 0) close(listener);
    throw std::runtime_error("the fake compositor cannot listen at " + path);
  }
  server_.display_ = wl_display_create();
  if (wl_display_add_socket_fd(server_.display_, listener) != 0) {
    throw std::runtime_error("the fake compositor cannot take its socket");
  }
  wl_display_init_shm(server_.display_);  // wl_shm with ARGB8888 and XRGB8888
  wl_global_create(server_.display_, &wl_compositor_interface, 4, &server_,
                   [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                     Of(data).Track(client, &wl_compositor_interface, static_cast<int>(version),
                                    id);
                   });
  wl_global_create(server_.display_, &xdg_wm_base_interface, 2, &server_,
                   [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                     Of(data).Track(client, &xdg_wm_base_interface, static_cast<int>(version), id);
                   });
  server_.first_seat_ = server_.AddSeat();
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wake_ = wl_event_loop_add_fd(wl_display_get_event_loop(server_.display_), wake_fd_,
                               WL_EVENT_READABLE, OnWake, this);
  thread_ = std::thread([this] { Loop(); });
}

FakeCompositor::~FakeCompositor() {
  // Clearing running_ in a step keeps the write on the loop's own thread, so a plain bool will do,
  // and the same wake ends the loop's endless wait.
  Run([this](Server&) { running_ = false; });
  thread_.join();
  // The wake source goes while its event loop still exists, and the clients go while server_ can
  // still take their Forget calls.
  wl_event_source_remove(wake_);
  wl_display_destroy_clients(server_.display_);
  wl_display_destroy(server_.display_);
  close(wake_fd_);
  std::error_code error;
  std::filesystem::remove_all(runtime_dir_, error);
}

// Must not be called from within a step: it would wait on the very thread that has to run it.
void FakeCompositor::Run(const std::function<void(Server&)>& step) {
  std::unique_lock lock(mutex_);
  steps_.push_back(step);
  // A ticket: after four earlier steps this one is 5, and the wait ends once steps_run_ reaches 5.
  // Waiting releases the mutex, which OnWake needs.
  const std::uint64_t mine = ++steps_asked_;
  const std::uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) != sizeof one) throw std::runtime_error("cannot wake");
  done_.wait(lock, [&] { return steps_run_ >= mine; });
}

int FakeCompositor::OnWake(int fd, std::uint32_t, void* data) {
  auto& fake = *static_cast<FakeCompositor*>(data);
  std::uint64_t count = 0;
  // Reading resets the eventfd, or the loop would call again at once. The count itself is not
  // needed: three writes may merge into one wake, and the swap below takes all three steps.
  if (read(fd, &count, sizeof count) < 0) count = 0;
  std::vector<std::function<void(Server&)>> steps;
  {
    std::lock_guard lock(fake.mutex_);
    steps.swap(fake.steps_);
  }
  for (const auto& step : steps) step(fake.server_);
  // Flushed before steps_run_ rises, so that the step's events are on their way to the client when
  // Run returns.
  wl_display_flush_clients(fake.server_.display_);
  {
    std::lock_guard lock(fake.mutex_);
    fake.steps_run_ += steps.size();
  }
  fake.done_.notify_all();
  return 0;
}

void FakeCompositor::Loop() {
  wl_event_loop* loop = wl_display_get_event_loop(server_.display_);
  while (running_) {
    // Events sent while dispatching are just queued, and the dispatch below waits without limit,
    // so they must go out first.
    wl_display_flush_clients(server_.display_);
    wl_event_loop_dispatch(loop, -1);
  }
}

}  // namespace orvinade::testing
