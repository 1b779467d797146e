// A compositor of the test's own, on libwayland-server in the test's process, that offers
// xdg-decoration and answers that the client draws the frame: at once, only once the first window
// has shown a picture, or never. It offers what the viewer and libdecor's cairo plugin bind
// (wl_compositor, wl_subcompositor, wl_shm, xdg_wm_base, xdg-decoration, a seat without devices)
// and keeps what each surface last showed, where each subsurface stands and what each toplevel
// was called, so that a test reads the frame libdecor drew off its buffers. It composes nothing,
// runs only inside RunUntil, and knows nothing of the viewer.
#pragma once

#include <wayland-server-core.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"
#include "child_process.hpp"

namespace orvinade::e2e {

class CsdCompositor {
 public:
  enum class Answer {
    kClientSide,           // every decoration, from its first configure
    kClientSideOnceShown,  // server-side, until the first window has shown a picture
    kServerSide,           // never client-side: the control
  };

  // What a surface last showed and where it stands.
  struct Surface {
    std::optional<Capture> picture;  // the buffer of the last commit, as RGB; none without one
    int parent = -1;                 // the surface a subsurface sits on, else -1
    int x = 0, y = 0;                // a subsurface's place on its parent
    bool destroyed = false;
  };
  struct Window {
    int surface = -1;
    std::string title;
    std::string app_id;
    bool shown_picture = false;  // its surface has shown a buffer at some time
    bool destroyed = false;
    wl_resource* toplevel = nullptr;  // while it lives
  };

  // Listens on a socket in a runtime folder of its own; throws std::runtime_error if it cannot.
  // Without `subcompositor` it offers no wl_subcompositor, which libdecor's plugin cannot do
  // without.
  explicit CsdCompositor(Answer answer, bool subcompositor = true);
  ~CsdCompositor();
  CsdCompositor(const CsdCompositor&) = delete;
  CsdCompositor& operator=(const CsdCompositor&) = delete;

  // What a client needs to reach it, and no X.
  EnvChanges ClientEnv() const;

  // Answers the clients until `done` holds or `timeout` has passed; whether `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Every surface and toplevel the clients made, in order, the destroyed ones too.
  const std::vector<Surface>& surfaces() const { return surfaces_; }
  const std::vector<Window>& windows() const { return windows_; }
  // The live subsurfaces on `surface`.
  std::vector<int> ChildrenOf(int surface) const;
  // Sends the close request to a live window.
  void Close(const Window& window);

  // For the protocol's callbacks.
  struct Global {
    CsdCompositor* compositor;
    const wl_interface* interface;
  };
  void Handle(wl_resource* resource, const wl_message* message, wl_argument* args);
  void Forget(wl_resource* resource);
  wl_resource* Bind(wl_client* client, const wl_interface* interface, std::uint32_t version,
                    std::uint32_t id);

 private:
  struct Role {
    int surface = -1;  // the surface a resource belongs to, if any
    int window = -1;   // the toplevel a resource belongs to, if any
  };
  struct Pending {
    std::uint32_t buffer_id = 0;  // 0: nothing attached since the last commit
    bool attached = false;
    std::vector<wl_resource*> frame_callbacks;
  };

  wl_resource* Make(wl_client* client, const wl_interface* interface, std::uint32_t version,
                    std::uint32_t id);
  void Commit(wl_resource* surface_resource, int surface);
  void Configure(int window);

  Answer answer_;
  bool client_side_ = false;
  std::string runtime_dir_;
  std::string socket_name_;
  wl_display* display_ = nullptr;
  std::vector<std::unique_ptr<Global>> globals_;
  std::vector<Surface> surfaces_;
  std::vector<Window> windows_;
  std::map<wl_resource*, Role> roles_;
  std::map<int, Pending> pending_;
  std::map<int, wl_resource*> decorations_;   // by window
  std::map<int, wl_resource*> xdg_surfaces_;  // by window
  std::map<int, bool> configured_;            // by window
  std::uint32_t serial_ = 0;
};

}  // namespace orvinade::e2e
