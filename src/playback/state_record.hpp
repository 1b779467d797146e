// The playback state record: the ten fields through which the input handlers reach the animation
// loop, with the command codes and pointer modes they hold. Plain data.
#pragma once

#include <cstdint>

namespace orvinade {

// Command codes held in `n`.
inline constexpr std::int16_t Idle = 0;
inline constexpr std::int16_t Running = 1;
inline constexpr std::int16_t StartForward = 3;
inline constexpr std::int16_t StartBackward = -1;
inline constexpr std::int16_t StopOrStepForward = 2;
inline constexpr std::int16_t StopOrStepBackward = -2;

// Pointer modes held in `nm`.
inline constexpr std::int16_t SpeedMode = 0;
inline constexpr std::int16_t JogMode = 1;

// Every field starts at 0, which is how an empty field behaves, and nothing resets them.
struct StateRecord {
  float k = 0;           // pacing count: the bound of the count in Delay
  std::int16_t l = 0;    // frame position 0…23
  std::int16_t m = 0;    // backward-running flag
  std::int16_t mm = 0;   // forward-running flag
  std::int16_t n = 0;    // command code
  std::int16_t m1 = 0;   // snapshot of m
  std::int16_t mm1 = 0;  // snapshot of mm
  std::int16_t n1 = 0;   // snapshot of n
  std::int16_t nm = 0;   // pointer mode
  float yyy = 0;         // Y of the last pointer move seen in jog mode
};

}  // namespace orvinade
