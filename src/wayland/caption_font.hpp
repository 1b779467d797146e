// The size of the caption's font in libdecor's title bar. The cairo plugin (0.1.1) draws the
// caption in "sans" bold at 14 points and covers the last 160 pixels of the bar with its buttons'
// fade, so on a bar 512 pixels wide the viewer's caption would not fit; nothing the plugin is told
// moves them, but it takes fontconfig's configuration from the process, so a rule of this process
// sizes the font down until the caption fits.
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
