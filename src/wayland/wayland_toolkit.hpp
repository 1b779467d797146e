// The toolkit on Wayland: the window Form1 as an xdg_toplevel, the 24 holders' frames as buffers
// the compositor holds, and the seat's input delivered to the window's handlers. This header
// keeps every Wayland type out of its includers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/toolkit.hpp"

namespace orvinade {

class WaylandToolkit final : public Toolkit {
 public:
  // The toolkit on the compositor WAYLAND_DISPLAY names, when that compositor can show the window
  // (xdg_wm_base, wl_shm with XRGB8888, a wl_seat); otherwise nothing, with the reason in `why`.
  static std::unique_ptr<WaylandToolkit> Connect(std::string& why);

  ~WaylandToolkit() override;
  WaylandToolkit(const WaylandToolkit&) = delete;
  WaylandToolkit& operator=(const WaylandToolkit&) = delete;

  [[noreturn]] void Run(FormEvents& events) override;

  // Decodes every frame into the compositor's buffers and shows the window, without the
  // activation. Throws on failure; Run turns that into the fatal error report.
  void Build(FormEvents& events);

  PictureRef HolderPicture(std::string_view holder_name) override;
  // One attach, one damage of the inner surface and one commit; no pixel is copied.
  void ShowPicture(const PictureRef& picture) override;
  void PumpEvents() override;
  // Shows the empty picture area and waits for the compositor to have handled it.
  void WindowRequest() override;
  [[noreturn]] void EndProcess() override;
  [[noreturn]] void FatalError(std::string_view what) override;

  // The fatal error report of this toolkit, for failures before there is one.
  [[noreturn]] static void ReportFatal(std::string_view what);

 private:
  struct Session;
  explicit WaylandToolkit(std::unique_ptr<Session> session);
  void Deliver();
  [[noreturn]] void Close();

  std::unique_ptr<Session> session_;
  FormEvents* events_ = nullptr;  // set once the window is shown
};

}  // namespace orvinade
