/*
 * Runs a small Wayland server inside the test process and records what a client does with its
 * surfaces and windows. libwayland hands each request to one dispatcher, which updates lists of
 * surfaces and windows; a commit copies shared-memory pixels into a picture and sends the
 * configure events. Objects refer to each other by index into those lists, whose entries are
 * marked destroyed but stay in place. Client requests are only served while RunUntil turns the
 * event loop, so a test has to wait through it for the client to get on.
 */
#include "csd_compositor.hpp"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "wayland-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace orvinade::e2e {
namespace {

// Used both for the socket's path and for WAYLAND_DISPLAY, which have to agree for the client to
// connect.
constexpr const char* kSocket = "wayland-csd";

// Relies on Make, which stores the compositor as the user data of each resource it creates.
CsdCompositor& Of(wl_resource* resource) {
  return *static_cast<CsdCompositor*>(wl_resource_get_user_data(resource));
}

// Every request of every object this compositor makes comes here, whatever its interface: the
// compositor looks at the few it cares for by name.
int Dispatch(const void*, void* target, std::uint32_t, const wl_message* message,
             wl_argument* args) {
  auto* resource = static_cast<wl_resource*>(target);
  Of(resource).Handle(resource, message, args);
  return 0;
}

// libwayland calls this whenever a resource goes, through a request of the client or because the
// client disconnected.
void Destroyed(wl_resource* resource) {
  Of(resource).Forget(resource);
}

void BindGlobal(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  const auto& global = *static_cast<CsdCompositor::Global*>(data);
  wl_resource* resource = global.compositor->Bind(client, global.interface, version, id);
  if (global.interface == &wl_seat_interface) {
    // No capabilities: the seat has no pointer, keyboard or touch, so the client gets no input
    // from it.
    wl_seat_send_capabilities(resource, 0);
    if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(resource, "seat0");
  }
}

// The object an argument names, as the resource it is.
wl_resource* ResourceOf(const wl_argument& arg) {
  // In a server, an object argument points at the wl_object that a wl_resource starts with, so the
  // cast reaches the resource itself.
  return reinterpret_cast<wl_resource*>(arg.o);
}

}  // namespace

// `client_side_` is the mode sent at the moment. For kClientSideOnceShown it starts false, and
// Commit turns it on once a window has a picture.
CsdCompositor::CsdCompositor(Answer answer, bool subcompositor)
    : answer_(answer), client_side_(answer == Answer::kClientSide) {
  runtime_dir_ = (std::filesystem::temp_directory_path() / "orvinade-csd-XXXXXX").string();
  if (mkdtemp(runtime_dir_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  display_ = wl_display_create();
  if (display_ == nullptr) throw std::runtime_error("wl_display_create failed");
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = runtime_dir_ + "/" + kSocket;
  // The path has to fit into sun_path together with its closing zero, hence >= and not >.
  if (fd < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("no socket");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The socket listens before any client is started, so a connection made before the first
  // RunUntil waits in the backlog. Once added, the descriptor belongs to the display; on failure
  // it is closed here.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0 || wl_display_add_socket_fd(display_, fd) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen at " + path);
  }
  // libwayland serves wl_shm and its pools itself, which is why no wl_shm global stands in the
  // table below and Commit can read buffers through wl_shm_buffer_get.
  if (wl_display_init_shm(display_) != 0) throw std::runtime_error("wl_shm failed");
  const struct {
    const wl_interface* interface;
    int version;
  } globals[] = {{&wl_compositor_interface, 4},
                 {&wl_subcompositor_interface, 1},
                 {&xdg_wm_base_interface, 2},
                 {&zxdg_decoration_manager_v1_interface, 1},
                 {&wl_seat_interface, 5}};
  for (const auto& g : globals) {
    if (g.interface == &wl_subcompositor_interface && !subcompositor) continue;
    // libwayland keeps the pointer to the Global for BindGlobal. Holding it by unique_ptr keeps
    // that address valid when the vector grows.
    globals_.push_back(std::make_unique<Global>(Global{this, g.interface}));
    wl_global_create(display_, g.interface, g.version, globals_.back().get(), BindGlobal);
  }
}

CsdCompositor::~CsdCompositor() {
  // Destroying the clients runs Forget for their resources, which needs the maps and lists of this
  // object still alive.
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
  std::error_code error;
  // The overload with an error code does not throw for a file system error, which would end the
  // process in a destructor.
  std::filesystem::remove_all(runtime_dir_, error);
}

EnvChanges CsdCompositor::ClientEnv() const {
  // DISPLAY is removed so that the client cannot turn to an X server instead.
  return {
      {"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", kSocket}, {"DISPLAY", std::nullopt}};
}

bool CsdCompositor::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  wl_event_loop* loop = wl_display_get_event_loop(display_);
  for (;;) {
    // Flushed before `done` is asked, so events queued by the last round go out even when this
    // round returns.
    wl_display_flush_clients(display_);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Waits at most 20 ms, so `done` is asked again even when the client sends nothing, for
    // example because it has ended.
    wl_event_loop_dispatch(loop, 20);
  }
}

std::vector<int> CsdCompositor::ChildrenOf(int surface) const {
  std::vector<int> children;
  for (std::size_t i = 0; i < surfaces_.size(); ++i) {
    if (!surfaces_[i].destroyed && surfaces_[i].parent == surface) {
      children.push_back(static_cast<int>(i));
    }
  }
  return children;
}

void CsdCompositor::Close(const Window& window) {
  // Forget nulls the toplevel of a destroyed window, so closing such a window sends nothing.
  if (window.toplevel != nullptr) xdg_toplevel_send_close(window.toplevel);
  // Sends the event now, without waiting for the next RunUntil.
  wl_display_flush_clients(display_);
}

wl_resource* CsdCompositor::Bind(wl_client* client, const wl_interface* interface,
                                 std::uint32_t version, std::uint32_t id) {
  return Make(client, interface, version, id);
}

wl_resource* CsdCompositor::Make(wl_client* client, const wl_interface* interface,
                                 std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return nullptr;
  }
  // One dispatcher serves all interfaces; `this` goes in as the user data that Of() reads back.
  wl_resource_set_dispatcher(resource, Dispatch, this, this, Destroyed);
  roles_[resource] = Role{};
  return resource;
}

// First creates the objects the request asks for, then records its effect by name. Requests
// without a branch still get their objects made, and otherwise change nothing.
void CsdCompositor::Handle(wl_resource* resource, const wl_message* message, wl_argument* args) {
  // The objects a request makes come first, of the interface its message names.
  std::vector<wl_resource*> made;
  int arg = 0;
  for (const char* c = message->signature; *c != 0; ++c) {
    // '?' marks a nullable argument and digits a protocol version; neither is an argument, so
    // `arg` must not advance. The "?oii" of attach thus counts as o at 0 and i at 1 and 2.
    if (*c == '?' || std::isdigit(static_cast<unsigned char>(*c))) continue;
    if (*c == 'n') {
      // A new object takes the version of the object it is made from, as the protocol has it.
      made.push_back(Make(wl_resource_get_client(resource), message->types[arg],
                          static_cast<std::uint32_t>(wl_resource_get_version(resource)),
                          args[arg].n));
    }
    ++arg;
  }
  const std::string request = std::string(wl_resource_get_class(resource)) + "." + message->name;
  const Role role = roles_[resource];
  if (request == "wl_compositor.create_surface") {
    // The index is taken before the surface is appended, so the first surface is 0.
    roles_[made[0]].surface = static_cast<int>(surfaces_.size());
    surfaces_.emplace_back();
  } else if (request == "wl_surface.attach") {
    Pending& pending = pending_[role.surface];
    pending.attached = true;
    // Kept as an id and looked up again in Commit, so no pointer is held to a buffer the client
    // may destroy in between. 0 stands for attaching no buffer.
    pending.buffer_id = args[0].o != nullptr ? wl_resource_get_id(ResourceOf(args[0])) : 0;
  } else if (request == "wl_surface.frame") {
    pending_[role.surface].frame_callbacks.push_back(made[0]);
  } else if (request == "wl_surface.commit") {
    Commit(resource, role.surface);
  } else if (request == "wl_subcompositor.get_subsurface") {
    // Argument 1 is the surface that becomes the child, argument 2 its parent. The subsurface
    // object carries the child's index, which set_position and Forget use.
    const int child = roles_[ResourceOf(args[1])].surface;
    surfaces_[static_cast<std::size_t>(child)].parent = roles_[ResourceOf(args[2])].surface;
    roles_[made[0]].surface = child;
  } else if (request == "wl_subsurface.set_position") {
    Surface& surface = surfaces_[static_cast<std::size_t>(role.surface)];
    surface.x = args[0].i;
    surface.y = args[1].i;
  } else if (request == "xdg_wm_base.get_xdg_surface") {
    // Passes the surface index from the wl_surface to the xdg_surface, where get_toplevel picks it
    // up.
    roles_[made[0]].surface = roles_[ResourceOf(args[1])].surface;
  } else if (request == "xdg_surface.get_toplevel") {
    const int window = static_cast<int>(windows_.size());
    Window made_window;
    made_window.surface = role.surface;
    made_window.toplevel = made[0];
    windows_.push_back(made_window);
    roles_[made[0]] = Role{role.surface, window};
    // The xdg_surface is kept by window as well, because Configure ends its sequence on that
    // object and not on the toplevel.
    roles_[resource].window = window;
    xdg_surfaces_[window] = resource;
  } else if (request == "xdg_toplevel.set_title") {
    windows_[static_cast<std::size_t>(role.window)].title = args[0].s;
  } else if (request == "xdg_toplevel.set_app_id") {
    windows_[static_cast<std::size_t>(role.window)].app_id = args[0].s;
  } else if (request == "zxdg_decoration_manager_v1.get_toplevel_decoration") {
    const int window = roles_[ResourceOf(args[1])].window;
    roles_[made[0]].window = window;
    decorations_[window] = made[0];
  } else if (request == "zxdg_toplevel_decoration_v1.set_mode" ||
             request == "zxdg_toplevel_decoration_v1.unset_mode") {
    // Answered with the mode this compositor wants, at once where the window is configured.
    if (configured_[role.window]) Configure(role.window);
  }
  // Has to come last: destroying the resource runs Forget, which erases its role, and the pointer
  // is invalid afterwards.
  if (std::string_view(message->name) == "destroy" ||
      std::string_view(message->name) == "release") {
    wl_resource_destroy(resource);
  }
}

void CsdCompositor::Forget(wl_resource* resource) {
  const auto found = roles_.find(resource);
  if (found == roles_.end()) return;
  // Copied before the erase, as the branches below still need the indices.
  const Role role = found->second;
  roles_.erase(found);
  for (auto& [surface, pending] : pending_) {
    auto& callbacks = pending.frame_callbacks;
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), resource), callbacks.end());
  }
  const std::string_view kind = wl_resource_get_class(resource);
  if (kind == "wl_surface") {
    // The entry itself stays, so the indices held by roles, windows and tests keep their meaning.
    surfaces_[static_cast<std::size_t>(role.surface)].destroyed = true;
  } else if (kind == "wl_subsurface") {
    surfaces_[static_cast<std::size_t>(role.surface)].parent = -1;
  } else if (kind == "xdg_toplevel") {
    Window& window = windows_[static_cast<std::size_t>(role.window)];
    window.destroyed = true;
    window.toplevel = nullptr;
    xdg_surfaces_.erase(role.window);
  } else if (kind == "zxdg_toplevel_decoration_v1") {
    decorations_.erase(role.window);
  }
}

void CsdCompositor::Commit(wl_resource* surface_resource, int surface_index) {
  Surface& surface = surfaces_[static_cast<std::size_t>(surface_index)];
  Pending& pending = pending_[surface_index];
  // A commit without an attach keeps the last picture; one that attached no buffer clears it.
  if (pending.attached) {
    surface.picture.reset();
    wl_resource* buffer =
        pending.buffer_id != 0
            ? wl_client_get_object(wl_resource_get_client(surface_resource), pending.buffer_id)
            : nullptr;
    if (wl_shm_buffer* shm = buffer != nullptr ? wl_shm_buffer_get(buffer) : nullptr) {
      Capture picture;
      picture.width = wl_shm_buffer_get_width(shm);
      picture.height = wl_shm_buffer_get_height(shm);
      const auto stride = static_cast<std::size_t>(wl_shm_buffer_get_stride(shm));
      // The picture is packed at 3 bytes a pixel, while the rows of the client's buffer lie
      // `stride` bytes apart, which may be more than width × 4.
      picture.rgb.resize(static_cast<std::size_t>(picture.width) *
                         static_cast<std::size_t>(picture.height) * 3);
      // Between begin and end, libwayland catches the bus error that reading would raise if the
      // client had shrunk its pool.
      wl_shm_buffer_begin_access(shm);
      const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          // XRGB8888 and ARGB8888, little-endian: blue, green, red, then alpha or nothing.
          const std::uint8_t* p =
              data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
          std::uint8_t* out = picture.At(x, y);
          // The bytes 10 20 30 FF in the buffer become 30 20 10 in the picture.
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
        }
      }
      wl_shm_buffer_end_access(shm);
      // The pixels are copied by now, so the client may draw into the buffer again at once.
      wl_buffer_send_release(buffer);
      surface.picture = std::move(picture);
    }
    pending.attached = false;
  }
  for (wl_resource* callback : pending.frame_callbacks) {
    wl_callback_send_done(callback, 0);
    wl_resource_destroy(callback);
  }
  pending_[surface_index].frame_callbacks.clear();

  for (std::size_t i = 0; i < windows_.size(); ++i) {
    Window& window = windows_[i];
    // A commit on a subsurface, such as a title bar, matches no window and ends here.
    if (window.destroyed || window.surface != surface_index) continue;
    const int index = static_cast<int>(i);
    if (!configured_[index]) {
      Configure(index);  // the initial commit
    } else if (surface.picture) {
      window.shown_picture = true;
      // `client_side_` stays true from then on, so the change of mode is sent for the first
      // picture only.
      if (answer_ == Answer::kClientSideOnceShown && !client_side_) {
        client_side_ = true;
        for (const auto& [decorated, decoration] : decorations_) Configure(decorated);
      }
    }
  }
}

// Sends the decoration mode, then the toplevel's state, and last the xdg_surface configure, which
// closes the sequence: the client applies the earlier events together when it acknowledges that
// serial.
void CsdCompositor::Configure(int window) {
  const auto decoration = decorations_.find(window);
  if (decoration != decorations_.end()) {
    zxdg_toplevel_decoration_v1_send_configure(
        decoration->second, client_side_ ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                         : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  wl_array states;
  wl_array_init(&states);
  auto* activated = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)));
  *activated = XDG_TOPLEVEL_STATE_ACTIVATED;
  // A size of 0 × 0 leaves the choice of size to the client.
  xdg_toplevel_send_configure(windows_[static_cast<std::size_t>(window)].toplevel, 0, 0, &states);
  wl_array_release(&states);
  xdg_surface_send_configure(xdg_surfaces_[window], ++serial_);
  configured_[window] = true;
}

}  // namespace orvinade::e2e
