#include "wayland/wayland_toolkit.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "desktop/decode_workers.hpp"
#include "desktop/fatal_report.hpp"
#include "frames/frame_holders.hpp"
#include "toolkit/window_layout.hpp"
#include "wayland/client_area.hpp"
#include "wayland/compositor.hpp"
#include "wayland/frame_buffers.hpp"
#include "wayland/input_translation.hpp"
#include "wayland/keyboard_map.hpp"
#include "wayland/seat.hpp"
#include "wayland/toplevel.hpp"

namespace orvinade {
namespace {

using wayland::WaylandFailure;

template <typename Step>
void Guarded(WaylandToolkit& toolkit, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    toolkit.FatalError(e.what());
  } catch (...) {
    toolkit.FatalError("unknown failure");
  }
}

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
  wayland::Compositor compositor;
  std::unique_ptr<wayland::FrameMemory> memory;
  wl_buffer* empty_area = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<const WaylandPicture>>> holders;
  std::unique_ptr<wayland::Toplevel> window;
  std::unique_ptr<wayland::Seat> seat;
  std::unique_ptr<wayland::KeyboardMap> keyboard;
  wayland::TranslationState translation;

  // The buffer of file i. Its pool goes at once: the buffer keeps the memory.
  wl_buffer* MakeBuffer(std::size_t i) const {
    wl_shm_pool* pool = wl_shm_create_pool(compositor.globals().shm, memory->fd(i),
                                           static_cast<std::int32_t>(wayland::kBufferBytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, layout::kClientWidth, layout::kClientHeight,
                                  wayland::kStride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    return buffer;
  }

  void Show(wl_buffer* buffer) {
    window->Show(buffer);
    compositor.Flush();
  }
};

std::unique_ptr<WaylandToolkit> WaylandToolkit::Connect(std::string& why) {
  try {
    auto session = std::make_unique<Session>();
    return std::unique_ptr<WaylandToolkit>(new WaylandToolkit(std::move(session)));
  } catch (const WaylandFailure& e) {
    why = e.what();
    return nullptr;
  }
}

WaylandToolkit::WaylandToolkit(std::unique_ptr<Session> session) : session_(std::move(session)) {}

WaylandToolkit::~WaylandToolkit() = default;

void WaylandToolkit::Run(FormEvents& events) {
  Guarded(*this, [&] {
    Build(events);
    events.Form_Activate();
  });
  // The activation handler runs for the rest of the process; should it ever return, the window
  // goes on answering until it is closed.
  for (;;) {
    Guarded(*this, [&] {
      session_->compositor.Wait();
      Deliver();
    });
  }
}

void WaylandToolkit::Build(FormEvents& events) {
  Session& s = *session_;
  if (s.window) throw std::logic_error("the window is already built");
  const std::span<const FrameHolder> holders = FrameHolders();
  // The decodes run while the window is made; buffer 0 is the empty picture area.
  s.memory = std::make_unique<wayland::FrameMemory>(holders.size() + 1);
  wayland::FrameDecodes decodes(holders, *s.memory, desktop::DecodeWorkers());

  s.window = std::make_unique<wayland::Toplevel>(s.compositor);
  s.seat = std::make_unique<wayland::Seat>(s.compositor, *s.window);
  s.empty_area = s.MakeBuffer(0);
  s.holders.reserve(holders.size());
  for (std::size_t i = 0; i < holders.size(); ++i) {
    s.holders.emplace_back(std::string(holders[i].name),
                           std::make_shared<const WaylandPicture>(s.MakeBuffer(i + 1)));
  }
  s.window->AwaitConfigure();

  decodes.Finish();  // one thread from here on
  // The compositor reads the buffers from here on; nothing writes to them again.
  s.Show(s.empty_area);
  s.compositor.Roundtrip();
  events_ = &events;
}

PictureRef WaylandToolkit::HolderPicture(std::string_view holder_name) {
  for (const auto& [holder, picture] : session_->holders) {
    if (holder == holder_name) return picture;
  }
  throw std::invalid_argument("there is no frame holder named \"" + std::string(holder_name) +
                              "\"");
}

void WaylandToolkit::ShowPicture(const PictureRef& picture) {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
  // Only the holders' own pictures live in the compositor.
  for (const auto& [name, held] : session_->holders) {
    if (held == picture) {
      session_->Show(held->buffer());
      return;
    }
  }
  throw std::invalid_argument("cannot show a picture that no frame holder carries");
}

void WaylandToolkit::PumpEvents() {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
  session_->compositor.Pump();
  Deliver();
}

void WaylandToolkit::Deliver() {
  Session& s = *session_;
  std::deque<wayland::SeatEvent>& queue = s.seat->queue();
  while (!queue.empty()) {
    const wayland::SeatEvent event = queue.front();
    queue.pop_front();
    if (const auto* keymap = std::get_if<wayland::KeymapText>(&event)) {
      s.keyboard = std::make_unique<wayland::KeyboardMap>(keymap->fd, keymap->size);
      s.translation.keyboard = s.keyboard->state();
    } else {
      wayland::Translate(std::get<wayland::Input>(event), s.translation, *events_);
    }
  }
  s.window->Follow();
  if (s.window->close_requested()) Close();
  if (s.translation.WantsClock()) {
    wayland::Translate(wayland::ClockInput{s.seat->Now()}, s.translation, *events_);
  }
}

void WaylandToolkit::WindowRequest() {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
  session_->Show(session_->empty_area);
  session_->compositor.Roundtrip();
}

void WaylandToolkit::EndProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

void WaylandToolkit::FatalError(std::string_view what) {
  desktop::ReportFatal(what);
}

void WaylandToolkit::ReportFatal(std::string_view what) {
  desktop::ReportFatal(what);
}

void WaylandToolkit::Close() {
  // The compositor's close request ends the run the way the quit action does.
  WindowRequest();
  EndProcess();
}

}  // namespace orvinade
