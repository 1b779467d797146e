// Picture1_KeyPress: the five command characters and Esc.
#include <array>

#include "shell/viewer_window.hpp"

namespace orvinade {
namespace {

constexpr std::int16_t kEsc = 27;

struct KeyCommand {
  std::int16_t key;
  std::int16_t command;
};

// The whole keyboard vocabulary besides Esc; every other character is ignored.
constexpr std::array<KeyCommand, 5> kKeyCommands = {{
    {'-', StartBackward},
    {'+', StartForward},
    {'/', StopOrStepBackward},
    {'*', StopOrStepForward},
    {' ', StopOrStepForward},
}};

}  // namespace

void Form1::Picture1_KeyPress(std::int16_t& key_code) {
  if (key_code == kEsc) QuitAction();
  // Each row is a test of its own on the unchanged code; the keys differ, so one matches at most.
  for (const KeyCommand& row : kKeyCommands) {
    if (key_code == row.key) n = row.command;
  }
}

}  // namespace orvinade
