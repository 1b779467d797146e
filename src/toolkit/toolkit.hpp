// The window toolkit as the rest of the program sees it: the services the window, the frame set,
// the animation loop and the handlers rely on, and the handlers it delivers events to. X11 and
// Wayland implement it, and a scripted fake stands in for them in the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orvinade {

// A decoded picture as the toolkit holds it. The program only passes references around.
class Picture {
 public:
  virtual ~Picture() = default;
};

// A shared reference to a picture: keeping it keeps the picture alive, copying it copies no pixels.
using PictureRef = std::shared_ptr<const Picture>;

// The handlers of the window. The toolkit calls them on its one thread, one at a time, each to
// completion: the activation handler once, the others only inside PumpEvents().
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Form_Activate() = 0;
  virtual void Picture1_Click() = 0;
  virtual void Picture1_DblClick() = 0;
  // The character code is passed by reference; a handler hands it back unchanged.
  virtual void Picture1_KeyPress(std::int16_t& key_code) = 0;
  // Button and shift state as bit masks; x and y in the user scale of the picture area.
  virtual void Picture1_MouseMove(std::int16_t& button, std::int16_t& shift, float& x,
                                  float& y) = 0;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Builds and shows the window with its holders already carrying their pictures, then delivers
  // the activation event to `events`. A failure on the way, or one escaping a handler, goes to
  // the fatal error report.
  [[noreturn]] virtual void Run(FormEvents& events) = 0;

  // The picture carried by the holder of that name ("Image1" … "Image24").
  virtual PictureRef HolderPicture(std::string_view holder_name) = 0;

  // The picture area replaces its picture with this one and repaints.
  virtual void ShowPicture(const PictureRef& picture) = 0;

  // Delivers every pending window event, then returns.
  virtual void PumpEvents() = 0;

  // The one request the quit action makes to the window just before the end.
  virtual void WindowRequest() = 0;

  // Ends the process at once with status 0: no further event is delivered.
  [[noreturn]] virtual void EndProcess() = 0;

  // Reports a failure nothing handles and ends the process with a non-zero status.
  [[noreturn]] virtual void FatalError(std::string_view what) = 0;
};

}  // namespace orvinade
