// The toolkit on the X protocol through XCB: the window Form1 with Picture1 drawn by the server,
// the 24 holders' frames kept in server pixmaps, and X's input delivered to the window's
// handlers. This header keeps every X type out of its includers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "shell/toolkit/toolkit.hpp"

namespace orvinade {

class X11Toolkit final : public Toolkit {
 public:
  X11Toolkit();
  ~X11Toolkit() override;
  X11Toolkit(const X11Toolkit&) = delete;
  X11Toolkit& operator=(const X11Toolkit&) = delete;

  [[noreturn]] void Run(FormEvents& events) override;

  // Opens the display, puts every frame into the server, and shows the window, without the
  // activation. Throws on failure; Run turns that into the fatal error report.
  void Build(FormEvents& events);

  PictureRef HolderPicture(std::string_view holder_name) override;
  void ShowPicture(const PictureRef& picture) override;
  void PumpEvents() override;
  // Clears the window and waits for the server to confirm it; throws when it cannot.
  void WindowRequest() override;
  [[noreturn]] void EndProcess() override;
  [[noreturn]] void FatalError(std::string_view what) override;

  // For checks from outside: the window's X id once built, and a wait until the server has
  // handled every request sent so far.
  std::uint32_t WindowId() const;
  void Sync() const;

 private:
  struct Session;
  void Dispatch(const void* event);
  [[noreturn]] void Close();

  std::unique_ptr<Session> session_;
  FormEvents* events_ = nullptr;  // set once the window is shown
};

}  // namespace orvinade
