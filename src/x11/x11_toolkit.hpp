// The toolkit on the X protocol through XCB: the window Form1 with Picture1 drawn by the server,
// the 24 holders' frames kept in server pixmaps, and X's input delivered to the window's
// handlers. This header keeps every X type out of its includers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/desktop_toolkit.hpp"

namespace orvinade {

class X11Toolkit final : public desktop::DesktopToolkit {
 public:
  ~X11Toolkit() override;
  X11Toolkit(const X11Toolkit&) = delete;
  X11Toolkit& operator=(const X11Toolkit&) = delete;

  // The toolkit on the X display DISPLAY names, once its connection is open (within the
  // start-up's time limit); otherwise nothing, with the reason in `why`.
  static std::unique_ptr<X11Toolkit> Connect(std::string& why);

  // Clears the window and waits for the server to confirm it; throws when it cannot.
  void WindowRequest() override;

  // For checks from outside: the window's X id once built, and a wait until the server has
  // handled every request sent so far.
  std::uint32_t WindowId() const;
  void Sync() const;

 private:
  struct Session;
  explicit X11Toolkit(std::unique_ptr<Session> session);
  void MakeWindow(desktop::HolderSet& holders) override;
  // The keyboard, the double-click time, the icon, and the decodes' memory given back.
  void FinishStartup() override;
  void Show(const PictureRef& held) override;
  void WaitForEvents() override;
  void Deliver() override;
  void Dispatch(const void* event);

  std::unique_ptr<Session> session_;
};

}  // namespace orvinade
