#include "wayland/wayland_toolkit.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "desktop/decode_pool.hpp"
#include "desktop/decode_workers.hpp"
#include "desktop/process_limits.hpp"
#include "desktop/startup_deadline.hpp"
#include "desktop/startup_phases.hpp"
#include "frames/frame_holders.hpp"
#include "toolkit/window_layout.hpp"
#include "wayland/client_area.hpp"
#include "wayland/compositor.hpp"
#include "wayland/frame_buffers.hpp"
#include "wayland/seat.hpp"
#include "wayland/seat_input.hpp"
#include "wayland/toplevel.hpp"

namespace orvinade {
namespace {

using wayland::WaylandFailure;

// A frame as the compositor holds it: one buffer, in a file of its own.
class WaylandPicture final : public Picture {
 public:
  explicit WaylandPicture(wl_buffer* buffer) : buffer_(buffer) {}
  wl_buffer* buffer() const { return buffer_; }

 private:
  wl_buffer* buffer_;
};

}  // namespace

struct WaylandToolkit::Session {
  explicit Session(desktop::StartupDeadline& deadline)
      : compositor(
            deadline, [this] { Connected(); }, /*formats_later=*/true) {}

  // Before the compositor, so that they are there when it has connected.
  std::span<const FrameHolder> frames = FrameHolders();
  std::vector<desktop::FrameFile> files;  // buffer 0 is the empty picture area
  // Its workers have ended by the time the window shows; what is left of it goes at the first
  // pump, behind frame 0.
  std::unique_ptr<desktop::DecodePool> decodes;
  std::size_t files_at_once = 0;
  wayland::Compositor compositor;
  wl_buffer* empty_area = nullptr;
  std::unique_ptr<wayland::Toplevel> window;
  std::unique_ptr<wayland::Seat> seat;
  wayland::SeatInput input;

  // No more frame files are open at once than the descriptors left allow, counted before any is
  // open; where none are left, the toolkit is given up. Where every file may be open at once, the
  // decodes start as soon as a compositor has taken the connection: they need nothing of it, and
  // its round trips then wait beside them. Under a tighter limit the workers would soon wait for
  // the main thread to take the files, and they start with the window.
  void Connected() {
    files_at_once = desktop::FrameFilesAtOnce();
    if (all_files_at_once()) StartDecodes();
  }
  bool all_files_at_once() const { return files_at_once >= frames.size() + 1; }

  // Each buffer file is made on the pool's threads.
  void StartDecodes() {
    files.resize(frames.size() + 1);
    decodes = desktop::TakeDecodeWorkers();
    decodes->Begin(files.size(), wayland::SlotBytes(), std::max<std::size_t>(files_at_once, 1),
                   [this](std::size_t i, std::span<std::uint8_t> slot) {
                     files[i] = wayland::MakeBufferFile(frames, i, slot);
                   });
    desktop::StartupPhaseEnded("started");
  }

  // The buffer in `file`. Its pool goes at once, and so does the file once it is sent: the
  // buffer keeps the memory.
  wl_buffer* MakeBuffer(desktop::FrameFile file) {
    wl_shm_pool* pool = wl_shm_create_pool(compositor.globals().shm, file.fd(),
                                           static_cast<std::int32_t>(wayland::kBufferBytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, layout::kClientWidth, layout::kClientHeight,
                                  wayland::kStride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    // libwayland keeps a duplicate of the descriptor until it has sent it.
    compositor.Flush();
    return buffer;
  }

  // A tick's frame, which waits for the frame the compositor asks for next when one is awaited.
  void Show(wl_buffer* buffer) {
    window->Show(buffer);
    compositor.Flush();
  }
  void ShowAtOnce(wl_buffer* buffer) {
    window->ShowAtOnce(buffer);
    compositor.Flush();
  }
};

std::unique_ptr<WaylandToolkit> WaylandToolkit::Connect(std::string& why) {
  // Every buffer lives in a file the compositor maps: where the process may make none, the
  // window cannot be shown here, and X, which can do without, may be tried.
  if (const auto limit = desktop::FileSizeLimit(); limit && *limit < wayland::kBufferBytes) {
    why = "the file-size limit (ulimit -f) of " + std::to_string(*limit / 1024) +
          " KiB leaves no room for the window's buffers of " +
          std::to_string(wayland::kBufferBytes / 1024) + " KiB each";
    return nullptr;
  }
  try {
    desktop::StartupDeadline deadline;
    auto session = std::make_unique<Session>(deadline);
    if (session->files_at_once == 0) {
      why = "too few file descriptors are left (ulimit -n) for the window's buffers";
      return nullptr;
    }
    // Where the compositor draws the frame, the window goes out with the last round trip of the
    // start, which then brings back its first configure too. libdecor, which may fail where X
    // would not, waits for the window's making.
    if (session->compositor.globals().decorations != nullptr) {
      session->window = std::make_unique<wayland::Toplevel>(session->compositor);
    }
    session->compositor.AwaitFormats(deadline);
    return std::unique_ptr<WaylandToolkit>(new WaylandToolkit(std::move(session)));
  } catch (const WaylandFailure& e) {
    why = e.what();
    return nullptr;
  }
}

WaylandToolkit::WaylandToolkit(std::unique_ptr<Session> session) : session_(std::move(session)) {}

WaylandToolkit::~WaylandToolkit() = default;

void WaylandToolkit::MakeWindow(desktop::HolderSet& holders) {
  Session& s = *session_;
  desktop::StartupDeadline deadline;
  deadline.Watch(wl_display_get_fd(s.compositor.display()));
  try {
    if (!s.decodes) s.StartDecodes();
    if (!s.window) s.window = std::make_unique<wayland::Toplevel>(s.compositor);
    s.seat = std::make_unique<wayland::Seat>(s.compositor,
                                             [&window = *s.window] { return window.surface(); });
    // The bare commit goes now, so that the first configure comes back while the frames decode.
    s.compositor.Flush();
    desktop::StartupPhaseEnded("window");
    std::vector<wl_buffer*> buffers(s.files.size());
    // Each buffer goes to the compositor as soon as it is done.
    const auto take = [&] {
      const std::optional<std::size_t> i = s.decodes->Take();
      if (!i) return false;
      buffers[*i] = s.MakeBuffer(std::move(s.files[*i]));
      s.decodes->Release();
      return true;
    };
    // The empty area is the first buffer, as soon as the first configure is acknowledged
    // (xdg-shell wants no buffer before). The round trip after it takes in the compositor's
    // answer, which XdgToplevel acknowledges and commits at once: sway shows a new window only
    // once the configure it sends in answer to the first buffer is committed.
    const auto show_empty_area = [&] {
      s.window->AwaitConfigure();
      while (buffers[0] == nullptr && take()) {
      }
      s.empty_area = buffers[0];
      // The compositor reads the buffers from here on; nothing writes to them again.
      s.ShowAtOnce(s.empty_area);
      s.compositor.Roundtrip();
      desktop::StartupPhaseEnded("configured");
    };
    // Where every file may be open at once, those steps wait for the compositor while the
    // decodes go on, and the window is on screen before frame 0, which then only changes its
    // pixels; after the decodes they would hold frame 0 back by milliseconds. Under a tighter
    // limit the workers wait for each file to be taken, so the files are taken as they come and
    // the window is shown after them.
    const bool beside_decodes = s.all_files_at_once();
    if (beside_decodes) show_empty_area();
    while (take()) {
    }
    s.decodes->Join();  // one thread from here on
    desktop::StartupPhaseEnded("decoded");
    if (!beside_decodes) show_empty_area();
    const std::span<const FrameHolder> frames = s.frames;
    holders.Reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      holders.Add(std::string(frames[i].name),
                  std::make_shared<const WaylandPicture>(buffers[i + 1]));
    }
  } catch (...) {
    // A compositor that stops answering makes the step under way fail in words of its own.
    if (deadline.passed()) s.compositor.ThrowUnanswered();
    throw;
  }
}

void WaylandToolkit::Show(const PictureRef& held) {
  // Only the holders' own pictures live in the compositor.
  session_->Show(static_cast<const WaylandPicture&>(*held).buffer());
}

void WaylandToolkit::FinishStartup() {
  session_->decodes.reset();
}

void WaylandToolkit::WaitForEvents() {
  session_->compositor.Wait();
}

void WaylandToolkit::ReadEvents() {
  session_->compositor.Pump();
}

void WaylandToolkit::Deliver() {
  Session& s = *session_;
  std::deque<wayland::SeatEvent>& queue = s.seat->queue();
  while (!queue.empty()) {
    const wayland::SeatEvent event = queue.front();
    queue.pop_front();
    s.input.Take(event, *events_);
  }
  s.window->Follow();
  if (s.window->close_requested()) Close();
  s.input.Tell(s.seat->Now(), *events_);
}

void WaylandToolkit::WindowRequest() {
  RequireBuilt();
  session_->ShowAtOnce(session_->empty_area);
  session_->compositor.Roundtrip();
}

}  // namespace orvinade
