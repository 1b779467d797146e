#include "x11/x11_toolkit.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/decode_pool.hpp"
#include "desktop/decode_workers.hpp"
#include "desktop/fatal_report.hpp"
#include "desktop/input_delivery.hpp"
#include "desktop/process_limits.hpp"
#include "desktop/startup_deadline.hpp"
#include "frames/frame_holders.hpp"
#include "toolkit/window_layout.hpp"
#include "x11/connection.hpp"
#include "x11/frame_decoder.hpp"
#include "x11/frame_pixmaps.hpp"
#include "x11/input_reader.hpp"
#include "x11/picture_area.hpp"
#include "x11/pixel_format.hpp"
#include "x11/startup_marks.hpp"
#include "x11/window_properties.hpp"
#include "x11/xcb_owned.hpp"
#include "x11/xkb_keyboard.hpp"
#include "x11/xsettings.hpp"

namespace orvinade {
namespace {

using x11::XFailure;

using EventPtr = x11::XcbOwned<xcb_generic_event_t>;

// Runs `step`; whatever escapes it goes to the fatal error report.
template <typename Step>
void Guarded(X11Toolkit& toolkit, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    toolkit.FatalError("out of memory");
  } catch (const std::exception& e) {
    toolkit.FatalError(e.what());
  } catch (...) {
    toolkit.FatalError("unknown failure");
  }
}

// Another client may destroy the window; the server then refuses every later request on it, but
// its notice comes first, and the report says what happened instead of naming a refused request.
// A notice another client sent is not the server's and proves nothing.
void ThrowIfDestroyed(const xcb_generic_event_t& event, xcb_window_t window) {
  const bool sent = (event.response_type & 0x80) != 0;
  if (!sent && reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window) {
    throw XFailure("the window was destroyed by another client");
  }
}

// How long a window manager may take to show the window before it is asked again.
constexpr int kMapAgainAfterMs = 1000;

constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;

}  // namespace

struct X11Toolkit::Session {
  explicit Session(desktop::StartupDeadline& opening) : connection(opening) {}

  x11::Connection connection;
  x11::VisualChoice visual;
  x11::Atoms atoms;
  xcb_window_t window = XCB_NONE;
  std::unique_ptr<x11::PictureArea> area;
  std::unique_ptr<x11::XkbKeyboard> keyboard;
  std::optional<desktop::InputDelivery> input;  // from the keyboard on
  std::vector<std::pair<std::string, std::shared_ptr<const x11::X11Picture>>> holders;
  // Its workers have ended by the map; its scratch memory goes after frame 0, for giving back
  // 9 MB takes longer than showing it.
  std::unique_ptr<desktop::DecodePool> decodes;
  std::vector<std::uint32_t> icon;
  std::deque<EventPtr> early;  // events that came while the window waited to be shown
  bool started = false;        // what frame 0 does not need is done

  const std::shared_ptr<const x11::X11Picture>* Find(std::string_view name) const {
    for (const auto& [holder, picture] : holders) {
      if (holder == name) return &picture;
    }
    return nullptr;
  }

  void CreateWindow() {
    xcb_connection_t* c = connection.get();
    const xcb_screen_t& screen = *connection.screen();
    xcb_colormap_t colormap = screen.default_colormap;
    if (!visual.is_root_visual) {
      colormap = xcb_generate_id(c);
      xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen.root, visual.visual);
    }
    window = xcb_generate_id(c);
    // In the order of their bits: background, border, bit gravity, event mask, colormap.
    const std::uint32_t values[] = {visual.format.Pack(layout::kAreaBackground), 0,
                                    XCB_GRAVITY_NORTH_WEST, kEventMask, colormap};
    xcb_create_window(c, visual.format.depth, window, screen.root, 0, 0,
                      static_cast<std::uint16_t>(layout::kClientWidth),
                      static_cast<std::uint16_t>(layout::kClientHeight), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual.visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
  }

  // What the first frame does not need, done once it has been sent and before any event is
  // handled: the keyboard (its keymap takes a dozen round trips and a compile), the desktop's
  // double-click time, the window icon and the decodes' scratch memory.
  void FinishStartup() {
    if (started) return;
    started = true;
    xcb_connection_t* c = connection.get();
    desktop::StartupDeadline deadline;
    deadline.Watch(xcb_get_file_descriptor(c));
    try {
      keyboard = std::make_unique<x11::XkbKeyboard>(c);
      desktop::TranslationState translation;
      translation.repeat = desktop::kServerRepeat;  // the server repeats a held key itself
      translation.double_click_ms =
          x11::ReadDoubleClickTime(c, atoms.xsettings_selection, atoms.xsettings_settings)
              .value_or(desktop::kDefaultDoubleClickMs);
      input.emplace(*keyboard, translation);
      if (!icon.empty()) x11::SetWindowIcon(c, window, atoms, icon, x11::kIconSize);
      connection.Flush();
    } catch (const XFailure&) {
      // A server that went away, or stopped answering, is the cause to report, not the request
      // it broke.
      if (deadline.passed()) connection.ThrowUnanswered();
      connection.ThrowIfLost();
      throw;
    }
    icon = {};
    decodes.reset();
    x11::StartupMark("deferred");
    x11::WriteStartupMarks();
  }

  // Decodes every holder on the pool's threads, converted to the window's format, and makes its
  // pixmap as soon as it is done, by requests that wait for no reply. Each frame goes to the
  // server in a file of its own where the server can map them, so that the workers' writes never
  // wait on each other; no more files are open at once than the descriptors left allow.
  void PutFramesInTheServer() {
    const std::span<const FrameHolder> frames = FrameHolders();
    std::size_t scratch = 0;
    for (const FrameHolder& holder : frames) scratch = std::max(scratch, x11::ScratchBytes(holder));
    const std::size_t files_at_once = desktop::FrameFilesAtOnce();
    const x11::FrameTransfer transfer =
        x11::ChooseFrameTransfer(connection, x11::FrameBytes(frames, visual.format), files_at_once);
    x11::StartupMark("attached");
    std::vector<x11::DecodedFrame> decoded(frames.size());
    const auto decode = [&, colour = visual.format.ColourBytes()](std::size_t i,
                                                                  std::span<std::uint8_t> memory) {
      x11::DecodedFrame frame = x11::DecodeHolder(frames[i], visual.format,
                                                  frames[i].name == HolderNameOfFrame(0), memory);
      if (transfer.files) {
        frame.file = desktop::FrameFile(frame.pixels.size());
        frame.file.Fill(frame.pixels, colour);
        frame.pixels = {};
      } else {
        frame.kept.assign(frame.pixels.begin(), frame.pixels.end());
        frame.pixels = frame.kept;
      }
      decoded[i] = std::move(frame);
    };
    decodes = std::make_unique<desktop::DecodePool>(
        frames.size(), scratch, desktop::DecodeWorkers(),
        transfer.files ? files_at_once : frames.size(), decode);
    x11::StartupMark("started");
    holders.reserve(frames.size());
    try {
      while (const std::optional<std::size_t> i = decodes->Take()) {
        x11::DecodedFrame& frame = decoded[*i];
        holders.emplace_back(frame.holder_name, x11::UploadPicture(connection, window, area->gc(),
                                                                   visual.format, transfer, frame));
        // libxcb closes the file's descriptor once it is sent.
        if (transfer.files) connection.Flush();
        if (!frame.icon.empty()) icon = std::move(frame.icon);
        frame = {};
        decodes->Release();
      }
    } catch (...) {
      decodes.reset();  // no worker writes into `decoded` once it is gone
      throw;
    }
    decodes->Join();  // one thread from here on
    x11::StartupMark("decoded");
  }

  // Whether a window manager decides when the window shows: one that redirects the root's
  // structure, asked with the other round trips of the start-up.
  bool Managed(xcb_get_window_attributes_cookie_t root) const {
    const x11::XcbOwned<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection.get(), root, nullptr)};
    connection.ThrowIfLost();
    if (!attributes) throw XFailure("the X server did not describe the root window");
    return (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
  }

  // Maps the window. Where no window manager stands between, it is on screen from the map on and
  // is painted at once, with frame 0 right behind. Where one does, it shows the window when it
  // will, and what is drawn before is lost: the window is painted at its first Expose, which the
  // activation waits for, so that frame 0 is there as soon as it can be seen. Other events that
  // come meanwhile wait for the first pump. A manager that has not shown it after a second is
  // asked again: openbox, still starting, may take a window in and drop its request to be shown.
  void MapAndPaint(bool managed) {
    xcb_connection_t* c = connection.get();
    xcb_map_window(c, window);
    if (!managed) {
      area->Repaint();
      return;
    }
    connection.Flush();
    for (;;) {
      EventPtr event(xcb_poll_for_event(c));
      if (!event) {
        connection.ThrowIfLost();
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&readable, 1, kMapAgainAfterMs) == 0) {
          xcb_map_window(c, window);
          connection.Flush();
        }
        continue;
      }
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == 0) {
        throw XFailure(x11::XErrorText(*reinterpret_cast<xcb_generic_error_t*>(event.get())));
      }
      if (type == XCB_DESTROY_NOTIFY) ThrowIfDestroyed(*event, window);
      if (type == XCB_EXPOSE &&
          reinterpret_cast<const xcb_expose_event_t*>(event.get())->window == window) {
        area->Repaint();
        return;
      }
      early.push_back(std::move(event));
    }
  }
};

X11Toolkit::X11Toolkit() = default;
X11Toolkit::X11Toolkit(std::string open_failure) : open_failure_(std::move(open_failure)) {}
X11Toolkit::~X11Toolkit() = default;

void X11Toolkit::Run(FormEvents& events) {
  Guarded(*this, [&] {
    Build(events);
    events.Form_Activate();
  });
  // The activation handler runs for the rest of the process; should it ever return, the window
  // goes on answering until it is closed.
  for (;;) {
    Guarded(*this, [&] {
      EventPtr event(xcb_wait_for_event(session_->connection.get()));
      if (!event) session_->connection.ThrowIfLost();
      session_->FinishStartup();
      if (event) Dispatch(event.get());
      PumpEvents();
    });
  }
}

void X11Toolkit::Build(FormEvents& events) {
  if (session_) throw std::logic_error("the window is already built");
  x11::StartupMark("main");
  // Everything that waits for the server comes before the decoders start: beside them a reply
  // can wait for a free core as long as the decodes take.
  try {
    desktop::StartupDeadline opening;
    session_ = std::make_unique<Session>(opening);
  } catch (const XFailure& e) {
    if (open_failure_.empty()) throw;
    throw XFailure(open_failure_ + e.what());
  }
  Session& s = *session_;
  bool managed = false;
  {
    desktop::StartupDeadline deadline;
    deadline.Watch(xcb_get_file_descriptor(s.connection.get()));
    try {
      xcb_connection_t* c = s.connection.get();
      xcb_prefetch_extension_data(c, &xcb_shm_id);
      const xcb_get_window_attributes_cookie_t root =
          xcb_get_window_attributes(c, s.connection.screen()->root);
      x11::StartupMark("connected");
      s.visual = x11::ChooseVisual(*xcb_get_setup(c), *s.connection.screen());
      s.CreateWindow();
      s.atoms = x11::InternAtoms(c, s.connection.screen_number());
      managed = s.Managed(root);
      x11::SetWindowProperties(c, s.window, s.atoms);
      s.area = std::make_unique<x11::PictureArea>(s.connection, s.window, s.visual.format);
      x11::StartupMark("window");
      s.PutFramesInTheServer();
    } catch (...) {
      // A server that goes away or stops answering during the start-up makes the step under way
      // fail in words of its own (an atom not interned, no shared memory); that is the cause.
      if (deadline.passed()) s.connection.ThrowUnanswered();
      s.connection.ThrowIfLost();
      throw;
    }
  }
  // Not within the start-up's time limit: a window manager shows the window when it will.
  try {
    s.MapAndPaint(managed);
  } catch (...) {
    s.connection.ThrowIfLost();
    throw;
  }
  x11::StartupMark("mapped");
  events_ = &events;
}

PictureRef X11Toolkit::HolderPicture(std::string_view holder_name) {
  if (session_) {
    if (const auto* picture = session_->Find(holder_name)) return *picture;
  }
  throw std::invalid_argument("there is no frame holder named \"" + std::string(holder_name) +
                              "\"");
}

void X11Toolkit::ShowPicture(const PictureRef& picture) {
  if (!session_ || !session_->area) throw std::logic_error("the window is not built");
  // Only the holders' own pictures live in the server.
  for (const auto& [name, held] : session_->holders) {
    if (held == picture) {
      session_->area->Show(held);
      if (!session_->started) {
        x11::StartupMark("copied");
        session_->FinishStartup();
      }
      return;
    }
  }
  throw std::invalid_argument("cannot show a picture that no frame holder carries");
}

void X11Toolkit::PumpEvents() {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
  Session& s = *session_;
  s.FinishStartup();
  for (; !s.early.empty(); s.early.pop_front()) Dispatch(s.early.front().get());
  while (EventPtr event{xcb_poll_for_event(s.connection.get())}) Dispatch(event.get());
  // No event may also mean no connection: then the pump ends the program, never spins.
  s.connection.ThrowIfLost();
  // One read of the keymap for all the notices this pump took, with no events left to handle.
  s.keyboard->Fresh();
}

void X11Toolkit::WindowRequest() {
  if (!session_ || !session_->area) throw std::logic_error("the window is not built");
  session_->area->Clear();
}

void X11Toolkit::EndProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

void X11Toolkit::FatalError(std::string_view what) {
  desktop::ReportFatal(what);
}

std::uint32_t X11Toolkit::WindowId() const {
  return session_ ? session_->window : 0;
}

void X11Toolkit::Sync() const {
  if (!session_) throw std::logic_error("the window is not built");
  session_->connection.Sync();
}

void X11Toolkit::Dispatch(const void* raw) {
  Session& s = *session_;
  const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
  const std::uint8_t type = event.response_type & 0x7F;
  switch (type) {
    case 0:
      throw XFailure(x11::XErrorText(reinterpret_cast<const xcb_generic_error_t&>(event)));
    case XCB_EXPOSE:
      // One repaint for a run of exposures: the last one says no more follow.
      if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) s.area->Repaint();
      return;
    case XCB_CLIENT_MESSAGE: {
      // A close request names the window it closes; one naming another is not the viewer's.
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (message.window == s.window && message.type == s.atoms.wm_protocols &&
          message.format == 32 && message.data.data32[0] == s.atoms.wm_delete_window) {
        Close();
      }
      return;
    }
    case XCB_DESTROY_NOTIFY:
      ThrowIfDestroyed(event, s.window);
      return;
    default:
      break;
  }
  if (s.keyboard->Absorb(event)) return;
  if (const auto input = x11::ReadInput(event, s.window, s.keyboard->event_base())) {
    s.input->Take(*input, *events_);
  }
}

void X11Toolkit::Close() {
  // A close from the window manager ends the run the way the quit action does.
  WindowRequest();
  EndProcess();
}

}  // namespace orvinade
