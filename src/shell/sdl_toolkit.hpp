// The SDL2 toolkit: the window Form1 with Picture1 drawn on SDL's window framebuffer, the 24
// holders' decoded pictures, and the delivery of SDL's events to the window's handlers. This
// header keeps SDL out of its includers; SDL appears only in src/shell/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/toolkit/toolkit.hpp"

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

  // Builds and shows the window and decodes the holders' pictures, without the activation.
  // Throws on failure; Run turns that into the fatal error report.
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
  const std::shared_ptr<const SdlPicture>* FindHolder(std::string_view holder_name) const;
  void Dispatch(const SDL_Event& event);
  [[noreturn]] void Close();

  FormEvents* events_ = nullptr;  // set once the window is built
  SDL_Window* window_ = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<const SdlPicture>>> holders_;
  std::unique_ptr<SdlPictureArea> area_;
};

}  // namespace orvinade
