// A FormEvents that records every handler call, for the tests of both toolkits and their input.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "toolkit/toolkit.hpp"

namespace orvinade::testing {

// Fields that a kind doesn't use keep their zeros, and the defaulted equality compares them all,
// so a test can check a whole vector of calls at once; x and y must match exactly, with no
// tolerance.
struct Call {
  // Each value is an index into kNames in operator<<: kMouseMove is 4 and prints
  // Picture1_MouseMove, so a kind added here needs its name at the same place there.
  enum Kind { kActivate, kClick, kDblClick, kKeyPress, kMouseMove } kind;
  std::int16_t key = 0;
  std::int16_t button = 0;
  std::int16_t shift = 0;
  float x = 0;
  float y = 0;
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  static const char* const kNames[] = {"Form_Activate", "Picture1_Click", "Picture1_DblClick",
                                       "Picture1_KeyPress", "Picture1_MouseMove"};
  out << kNames[call.kind];
  if (call.kind == Call::kKeyPress) out << "(" << call.key << ")";
  if (call.kind == Call::kMouseMove) {
    out << "(" << call.button << ", " << call.shift << ", " << call.x << ", " << call.y << ")";
  }
  return out;
}

inline Call Click() {
  return {Call::kClick};
}
inline Call DblClick() {
  return {Call::kDblClick};
}
inline Call KeyPress(std::int16_t key) {
  return {Call::kKeyPress, key};
}
inline Call MouseMove(std::int16_t button, std::int16_t shift, float x, float y) {
  // The 0 fills key, which stands before button in Call.
  return {Call::kMouseMove, 0, button, shift, x, y};
}

class RecordingEvents final : public FormEvents {
 public:
  void Form_Activate() override {
    calls.push_back({Call::kActivate});
    // Recorded first, so whatever the callback sets off is listed after the activation.
    if (on_activate) on_activate();
  }
  void Picture1_Click() override { calls.push_back(Click()); }
  void Picture1_DblClick() override { calls.push_back(DblClick()); }
  void Picture1_KeyPress(std::int16_t& key_code) override {
    calls.push_back(KeyPress(key_code));
    // The callback gets a copy, so key_code keeps the value the caller passed.
    if (on_key) on_key(key_code);
  }
  void Picture1_MouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) override {
    calls.push_back(MouseMove(button, shift, x, y));
  }

  std::vector<Call> calls;
  std::function<void()> on_activate;
  std::function<void(std::int16_t)> on_key;
};

}  // namespace orvinade::testing
