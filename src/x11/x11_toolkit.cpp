#include "x11/x11_toolkit.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "desktop/decode_pool.hpp"
#include "desktop/decode_workers.hpp"
#include "desktop/input_delivery.hpp"
#include "desktop/process_limits.hpp"
#include "desktop/startup_deadline.hpp"
#include "desktop/startup_phases.hpp"
#include "frames/frame_holders.hpp"
#include "toolkit/window_layout.hpp"
#include "x11/connection.hpp"
#include "x11/frame_decoder.hpp"
#include "x11/frame_pixmaps.hpp"
#include "x11/input_reader.hpp"
#include "x11/picture_area.hpp"
#include "x11/pixel_format.hpp"
#include "x11/window_properties.hpp"
#include "x11/xcb_owned.hpp"
#include "x11/xkb_keyboard.hpp"
#include "x11/xsettings.hpp"

namespace orvinade {
namespace {

using x11::XFailure;

using EventPtr = x11::XcbOwned<xcb_generic_event_t>;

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
  // Its workers have ended by the map; what is left of it goes at the first pump, behind frame 0.
  std::unique_ptr<desktop::DecodePool> decodes;
  std::vector<std::uint32_t> icon;
  // Events read but not yet handled: those that came while the window waited to be shown, and
  // the one the run's wait read.
  std::deque<EventPtr> early;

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

  // Decodes every holder on the pool's threads, converted to the window's format, and makes its
  // pixmap as soon as it is done, by requests that wait for no reply. Each frame goes to the
  // server in a file of its own where the server can map them, so that the workers' writes never
  // wait on each other; no more files are open at once than the descriptors left allow.
  void PutFramesInTheServer(desktop::HolderSet& holders) {
    const std::span<const FrameHolder> frames = FrameHolders();
    std::size_t scratch = 0;
    for (const FrameHolder& holder : frames) scratch = std::max(scratch, x11::ScratchBytes(holder));
    const std::size_t files_at_once = desktop::FrameFilesAtOnce();
    const x11::FrameTransfer transfer =
        x11::ChooseFrameTransfer(connection, x11::FrameBytes(frames, visual.format), files_at_once);
    desktop::StartupPhaseEnded("attached");
    std::vector<x11::DecodedFrame> decoded(frames.size());
    const auto decode = [&](std::size_t i, std::span<std::uint8_t> memory) {
      decoded[i] = x11::DecodeHolder(
          frames[i], visual.format, frames[i].name == HolderNameOfFrame(0), transfer.files, memory);
    };
    decodes = desktop::TakeDecodeWorkers();
    decodes->Begin(frames.size(), scratch, transfer.files ? files_at_once : frames.size(), decode);
    desktop::StartupPhaseEnded("started");
    holders.Reserve(frames.size());
    try {
      while (const std::optional<std::size_t> i = decodes->Take()) {
        x11::DecodedFrame& frame = decoded[*i];
        holders.Add(frame.holder_name, x11::UploadPicture(connection, window, area->gc(),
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
    desktop::StartupPhaseEnded("decoded");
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

X11Toolkit::X11Toolkit(std::unique_ptr<Session> session) : session_(std::move(session)) {}

X11Toolkit::~X11Toolkit() = default;

std::unique_ptr<X11Toolkit> X11Toolkit::Connect(std::string& why) {
  try {
    desktop::StartupDeadline opening;
    return std::unique_ptr<X11Toolkit>(new X11Toolkit(std::make_unique<Session>(opening)));
  } catch (const XFailure& e) {
    why = e.what();
    return nullptr;
  }
}

void X11Toolkit::MakeWindow(desktop::HolderSet& holders) {
  Session& s = *session_;
  // Everything that waits for the server comes before the decoders start: beside them a reply
  // can wait for a free core as long as the decodes take.
  bool managed = false;
  {
    desktop::StartupDeadline deadline;
    deadline.Watch(xcb_get_file_descriptor(s.connection.get()));
    try {
      xcb_connection_t* c = s.connection.get();
      xcb_prefetch_extension_data(c, &xcb_shm_id);
      const xcb_get_window_attributes_cookie_t root =
          xcb_get_window_attributes(c, s.connection.screen()->root);
      s.visual = x11::ChooseVisual(*xcb_get_setup(c), *s.connection.screen());
      s.CreateWindow();
      s.atoms = x11::InternAtoms(c, s.connection.screen_number());
      managed = s.Managed(root);
      x11::SetWindowProperties(c, s.window, s.atoms);
      s.area = std::make_unique<x11::PictureArea>(s.connection, s.window, s.visual.format);
      desktop::StartupPhaseEnded("window");
      s.PutFramesInTheServer(holders);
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
}

void X11Toolkit::Show(const PictureRef& held) {
  // Only the holders' own pictures live in the server.
  session_->area->Show(std::static_pointer_cast<const x11::X11Picture>(held));
}

// What frame 0 does not need: the keyboard (its keymap takes a dozen round trips and a compile),
// the desktop's double-click time, the window icon, and the decodes' scratch memory given back.
void X11Toolkit::FinishStartup() {
  Session& s = *session_;
  xcb_connection_t* c = s.connection.get();
  desktop::StartupDeadline deadline;
  deadline.Watch(xcb_get_file_descriptor(c));
  try {
    s.keyboard = std::make_unique<x11::XkbKeyboard>(c);
    desktop::TranslationState translation;
    translation.repeat = desktop::kServerRepeat;  // the server repeats a held key itself
    translation.double_click_ms =
        x11::ReadDoubleClickTime(c, s.atoms.xsettings_selection, s.atoms.xsettings_settings)
            .value_or(desktop::kDefaultDoubleClickMs);
    s.input.emplace(*s.keyboard, translation);
    if (!s.icon.empty()) x11::SetWindowIcon(c, s.window, s.atoms, s.icon, x11::kIconSize);
    s.connection.Flush();
  } catch (const XFailure&) {
    // A server that went away, or stopped answering, is the cause to report, not the request
    // it broke.
    if (deadline.passed()) s.connection.ThrowUnanswered();
    s.connection.ThrowIfLost();
    throw;
  }
  s.icon = {};
  s.decodes.reset();
}

void X11Toolkit::WaitForEvents() {
  Session& s = *session_;
  if (EventPtr event{xcb_wait_for_event(s.connection.get())}) {
    s.early.push_back(std::move(event));
    return;
  }
  s.connection.ThrowIfLost();
}

void X11Toolkit::Deliver() {
  Session& s = *session_;
  for (; !s.early.empty(); s.early.pop_front()) Dispatch(s.early.front().get());
  while (EventPtr event{xcb_poll_for_event(s.connection.get())}) Dispatch(event.get());
  // No event may also mean no connection: then the pump ends the program, never spins.
  s.connection.ThrowIfLost();
  // One read of the keymap for all the notices this pump took, with no events left to handle.
  s.keyboard->Fresh();
}

void X11Toolkit::WindowRequest() {
  RequireBuilt();
  session_->area->Clear();
}

std::uint32_t X11Toolkit::WindowId() const {
  return session_->window;
}

void X11Toolkit::Sync() const {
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

}  // namespace orvinade
