// The tick rules: the whole playback logic. They consume the command in `n`, move the frame
// position `l` and set the running flags `m` and `mm`; they touch no other field.
#pragma once

#include "playback/state_record.hpp"

namespace orvinade {

void ApplyTickRules(StateRecord& state);

}  // namespace orvinade
