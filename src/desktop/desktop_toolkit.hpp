// What the toolkits on X11 and on Wayland do alike around their protocols: the holder set, the
// run (build, activate, then wait and deliver for ever, each failure to the fatal report), the
// pump, which also ends the start-up, and the end of the process. A toolkit adds only what its
// protocol does differently: making the window, showing one of its pictures, reading events and
// delivering them.
#pragma once

#include <string_view>

#include "desktop/holder_set.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade::desktop {

class DesktopToolkit : public Toolkit {
 public:
  [[noreturn]] void Run(FormEvents& events) final;

  // Makes the window, puts every holder's picture where the server keeps it, and shows the
  // window, without the activation. Throws on failure; Run turns that into the fatal report.
  void Build(FormEvents& events);

  PictureRef HolderPicture(std::string_view holder_name) final;
  void ShowPicture(const PictureRef& picture) final;
  void PumpEvents() final;
  [[noreturn]] void EndProcess() final;
  [[noreturn]] void FatalError(std::string_view what) final;

 protected:
  DesktopToolkit() = default;
  ~DesktopToolkit() override = default;
  DesktopToolkit(const DesktopToolkit&) = delete;
  DesktopToolkit& operator=(const DesktopToolkit&) = delete;

  // Build's part in the protocol: returns once the window is shown, with every holder added.
  virtual void MakeWindow(HolderSet& holders) = 0;
  // Shows `held`, one of this toolkit's own pictures.
  virtual void Show(const PictureRef& held) = 0;
  // What the first frame does not need, done once at the first pump: frame 0 is out by then, and
  // no event has been handled yet.
  virtual void FinishStartup() {}
  // Waits until the server has sent something, and reads it.
  virtual void WaitForEvents() = 0;
  // Reads what the server has sent, without waiting; a toolkit whose delivery reads needs none.
  virtual void ReadEvents() {}
  // Hands every event read to the window's handlers.
  virtual void Deliver() = 0;

  // Throws std::logic_error until the window is built.
  void RequireBuilt() const;
  // A close from the server or the window manager ends the run the way the quit action does.
  [[noreturn]] void Close();

  FormEvents* events_ = nullptr;  // set once the window is shown

 private:
  void Pump(bool wait);

  HolderSet holders_;
  bool shown_ = false;    // a picture has been shown
  bool started_ = false;  // what frame 0 does not need is done
};

}  // namespace orvinade::desktop
