// The window Form1: its handlers, the frame table and the playback state record for the whole
// run. It reaches the screen and the input only through the Toolkit interface and paces its
// pauses through a PassClock.
#pragma once

#include <cstdint>

#include "frames/frame_table.hpp"
#include "input/quit_action.hpp"
#include "playback/pass_clock.hpp"
#include "playback/state_record.hpp"
#include "toolkit/toolkit.hpp"

namespace orvinade {

class Form1 final : public FormEvents, public StateRecord {
 public:
  Form1(Toolkit& toolkit, PassClock& pass_clock)
      : toolkit_(toolkit), pass_clock_(pass_clock), quit_action_(toolkit) {}
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The activation sequence: LoadFrames, the loop start, then the animation loop. Never returns.
  void Form_Activate() override;

  void Picture1_Click() override;
  void Picture1_DblClick() override;
  void Picture1_KeyPress(std::int16_t& key_code) override;
  void Picture1_MouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;

  // Fills `frames` from the holders, shows frame 0 and pumps once after each of frames 1…23.
  void LoadFrames();

  // The busy pause of one tick, counting to `k`, then one event pump.
  void Delay();

  FrameTable frames;

 private:
  Toolkit& toolkit_;
  PassClock& pass_clock_;
  const QuitAction quit_action_;  // Esc and the double-click
};

}  // namespace orvinade
