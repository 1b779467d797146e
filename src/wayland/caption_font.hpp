// The size of the caption's font where libdecor's cairo plugin draws the title bar. The plugin
// (0.1.1) draws the caption in fontconfig's "sans", bold, at 14 points, from 32 pixels in, and
// covers the last 160 pixels of the bar with a fade into its three buttons, which it draws whatever
// the window can do (the maximize box of a window that cannot be resized is only greyed): on a bar
// 512 pixels wide, 320 show a caption whole, and at that size the viewer's caption needs about 510.
// Nothing the plugin is told moves its buttons or its fade; what it does take from the process is
// fontconfig's configuration, so a rule of this process sizes the plugin's font down until the
// caption, measured in the face fontconfig picks for it, fits. Owns no state.
#pragma once

#include <string_view>

namespace orvinade::wayland {

// The widest caption the plugin shows whole on a title bar `bar_width` pixels wide.
constexpr int CaptionRoom(int bar_width) {
  return bar_width - 5 * 32 - 32;
}

// Makes fontconfig give the plugin's font the size at which `caption` takes at most `room` pixels
// (and the condensed face where the family has one); nothing where it fits already. Call it once
// the plugin is loaded and before it draws: it uses the fontconfig and FreeType the plugin brought
// in and loads neither itself, so it does nothing where no such plugin was loaded.
void FitCaptionFont(std::string_view caption, int room);

}  // namespace orvinade::wayland
