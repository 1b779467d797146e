// Form1's members: each one hands the parts of the window it may touch to the layer that does
// the work.
#include "window/viewer_window.hpp"

#include "frames/load_frames.hpp"
#include "input/keyboard_commands.hpp"
#include "input/pointer_commands.hpp"
#include "playback/animation_loop.hpp"

namespace orvinade {

void Form1::Form_Activate() {
  LoadFrames();
  StartLoop(*this);
  for (;;) {
    ShowTickFrame(*this, frames, toolkit_);
    Delay();
  }
}

void Form1::LoadFrames() {
  orvinade::LoadFrames(frames, toolkit_);
}

void Form1::Delay() {
  orvinade::Delay(k, pass_clock_, toolkit_);
}

void Form1::Picture1_KeyPress(std::int16_t& key_code) {
  KeyPress(key_code, n, quit_action_);
}

void Form1::Picture1_MouseMove(std::int16_t& /*button*/, std::int16_t& /*shift*/, float& x,
                               float& y) {
  MouseMove(x, y, *this);
}

void Form1::Picture1_Click() {
  Click(*this);
}

void Form1::Picture1_DblClick() {
  quit_action_();
}

}  // namespace orvinade
