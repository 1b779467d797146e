// The 24 hidden frame holders of the window, each carrying one built-in JPEG stream, in the
// window description's order; code finds a holder by its name, never by position.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvinade {

struct FrameHolder {
  std::string_view name;                 // "Image1" … "Image24"
  std::span<const std::uint8_t> stream;  // holder Image(i + 1) carries frame i
};

// The holders in the order the window description lists them.
std::span<const FrameHolder> FrameHolders();

// The name of the holder that carries frame i: "Image" followed by i + 1.
std::string HolderNameOfFrame(int i);

}  // namespace orvinade
