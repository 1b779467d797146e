#include "input/keyboard_commands.hpp"

#include <array>

#include "playback/state_record.hpp"

namespace orvinade {
namespace {

struct KeyCommand {
  std::int16_t key;
  std::int16_t command;
};

// The whole keyboard vocabulary besides Esc.
constexpr std::array<KeyCommand, 5> kKeyCommands = {{
    {'-', StartBackward},
    {'+', StartForward},
    {'/', StopOrStepBackward},
    {'*', StopOrStepForward},
    {' ', StopOrStepForward},
}};

}  // namespace

void KeyPress(std::int16_t key_code, std::int16_t& n, const QuitAction& quit) {
  if (key_code == kEscKey) quit();
  // Each row is a test of its own on the unchanged code; the keys differ, so one matches at most.
  for (const KeyCommand& row : kKeyCommands) {
    if (key_code == row.key) n = row.command;
  }
}

}  // namespace orvinade
