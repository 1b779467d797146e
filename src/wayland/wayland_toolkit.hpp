// The toolkit on Wayland: the window Form1 as an xdg_toplevel, the 24 holders' frames as buffers
// the compositor holds, and the seat's input delivered to the window's handlers. This header
// keeps every Wayland type out of its includers.
#pragma once

#include <memory>
#include <string>

#include "desktop/desktop_toolkit.hpp"

namespace orvinade {

class WaylandToolkit final : public desktop::DesktopToolkit {
 public:
  // The toolkit on the compositor WAYLAND_DISPLAY names, when that compositor can show the window
  // (xdg_wm_base, wl_shm with XRGB8888, a wl_seat); otherwise nothing, with the reason in `why`.
  static std::unique_ptr<WaylandToolkit> Connect(std::string& why);

  ~WaylandToolkit() override;
  WaylandToolkit(const WaylandToolkit&) = delete;
  WaylandToolkit& operator=(const WaylandToolkit&) = delete;

  // Shows the empty picture area and waits for the compositor to have handled it.
  void WindowRequest() override;

 private:
  struct Session;
  explicit WaylandToolkit(std::unique_ptr<Session> session);
  void MakeWindow(desktop::HolderSet& holders) override;
  // At most one attach, damage of the inner surface and commit per frame the compositor asks for,
  // the newest tick's; no pixel is copied.
  void Show(const PictureRef& held) override;
  // The decodes' scratch memory given back.
  void FinishStartup() override;
  void WaitForEvents() override;
  void ReadEvents() override;
  void Deliver() override;

  std::unique_ptr<Session> session_;
};

}  // namespace orvinade
