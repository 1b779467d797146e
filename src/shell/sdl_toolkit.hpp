// The SDL2 toolkit: the window Form1 with Picture1 drawn on SDL's window framebuffer, the 24
// holders' decoded pictures, and the delivery of SDL's events to the window's handlers. This
// header keeps SDL out of its includers; SDL appears only in src/shell/.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "frames/frame_holders.hpp"
#include "shell/toolkit.hpp"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace orvinade {

class SdlPicture;
class SdlPictureArea;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class SdlToolkit final : public Toolkit {
 public:
  SdlToolkit();
  ~SdlToolkit() override;
  SdlToolkit(const SdlToolkit&) = delete;
  SdlToolkit& operator=(const SdlToolkit&) = delete;

  [[noreturn]] void Run(FormEvents& events) override;

  // Builds and shows the window, without the activation. Throws on failure; Run turns that into
  // the fatal error report. Frame 0's holder is decoded here (it gives the icon); every other
  // holder's picture is decoded once, when it is first asked for, so that frame 0 reaches the
  // screen without waiting for the other 23 decodes.
  void Build(FormEvents& events);

  PictureRef HolderPicture(std::string_view holder_name) override;
  void ShowPicture(const PictureRef& picture) override;
  void PumpEvents() override;
  void WindowRequest() override;
  [[noreturn]] void EndProcess() override;
  [[noreturn]] void FatalError(std::string_view what) override;

  // The built window and what its framebuffer holds, for checks from outside.
  SDL_Window* Window() const { return window_; }
  const SDL_Surface* WindowSurface() const;
  Rgb ReadPixel(int x, int y) const;

 private:
  struct Holder {
    FrameHolder source;
    std::shared_ptr<const SdlPicture> picture;  // null until first asked for
  };
  Holder* FindHolder(std::string_view holder_name);
  const std::shared_ptr<const SdlPicture>& Decoded(Holder& holder);
  void Dispatch(const SDL_Event& event);
  [[noreturn]] void Close();

  FormEvents* events_ = nullptr;  // set once the window is built
  SDL_Window* window_ = nullptr;
  std::uint32_t window_format_ = 0;  // the framebuffer's pixel format, SDL_PIXELFORMAT_*
  std::vector<Holder> holders_;
  std::unique_ptr<SdlPictureArea> area_;
};

}  // namespace orvinade
