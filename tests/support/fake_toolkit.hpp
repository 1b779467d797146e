// A scripted stand-in for the window toolkit: it records every call the program makes (holder
// pictures taken, pictures shown, pumps, the quit steps, fatal reports) and delivers chosen events
// inside chosen pumps. It ends a run by throwing one of its own control types, which derive from
// nothing the program catches.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/toolkit.hpp"

namespace orvinade::testing {

class FakePicture final : public Picture {
 public:
  explicit FakePicture(std::string holder) : holder_(std::move(holder)) {}
  const std::string& holder() const { return holder_; }

 private:
  std::string holder_;
};

struct KeyEvent {
  std::int16_t code;
};
struct MoveEvent {
  float X;
  float Y;
  std::int16_t button = 0;
  std::int16_t shift = 0;
};
struct ClickEvent {};
struct DblClickEvent {};
using FakeEvent = std::variant<KeyEvent, MoveEvent, ClickEvent, DblClickEvent>;

// A pointer move at a pixel offset from the inner surface's top-left pixel.
MoveEvent MoveAtPixel(int x, int y, std::int16_t button = 0);

// Thrown out of the pump after the last scripted one, to stop the endless loop.
struct ScriptFinished {};
// Thrown by EndProcess (status 0) and FatalError (status 1).
struct ProcessEnded {
  int status;
};

class FakeToolkit final : public Toolkit {
 public:
  enum class CallKind {
    kHolderPicture,
    kShowPicture,
    kPumpEvents,
    kWindowRequest,
    kEndProcess,
    kFatalError
  };
  struct Call {
    CallKind kind;
    std::string detail;  // holder name for holder pictures and shows, message for fatal reports
  };

  FakeToolkit();

  // Delivers `events`, in order, inside pump number `pump` (the first pump is 1).
  void AtPump(int pump, std::vector<FakeEvent> events);
  // Pump number `last` delivers its events, then throws ScriptFinished to end the run.
  void StopAtPump(int last) { last_pump_ = last; }
  // Where events go when handlers are driven without Run.
  void Attach(FormEvents& events) { events_ = &events; }
  // From now on the window request throws std::runtime_error(why), as a toolkit's failure would.
  void FailWindowRequest(std::string why) { window_request_failure_ = std::move(why); }
  // Called at the start of every pump with its number, before any event is delivered.
  void OnEveryPump(std::function<void(int pump)> observer) { observer_ = std::move(observer); }

  [[noreturn]] void Run(FormEvents& events) override;
  PictureRef HolderPicture(std::string_view holder_name) override;
  void ShowPicture(const PictureRef& picture) override;
  void PumpEvents() override;
  void WindowRequest() override;
  [[noreturn]] void EndProcess() override;
  [[noreturn]] void FatalError(std::string_view what) override;

  // The holder's own picture, for comparing references.
  const PictureRef& Holder(const std::string& name) const { return holders_.at(name); }

  const std::vector<Call>& calls() const { return calls_; }
  int pumps() const { return pumps_; }
  // The frame index (holder number − 1) of every picture shown, in order.
  std::vector<int> ShownFrames() const;
  // The frame index shown on each tick after loading: the last show before each pump from 24 on.
  std::vector<int> FramesPerTick() const;

 private:
  std::map<std::string, PictureRef, std::less<>> holders_;
  std::map<int, std::vector<FakeEvent>> scripted_;
  FormEvents* events_ = nullptr;
  std::vector<Call> calls_;
  int pumps_ = 0;
  int last_pump_ = 1'000'000;
  std::function<void(int)> observer_;
  std::string window_request_failure_;
};

// How a run on the fake ended.
struct RunOutcome {
  bool script_finished = false;
  int exit_status = -1;       // set when the process was ended
  std::string fatal_message;  // set when the fatal report was made
};
RunOutcome RunOnFake(FakeToolkit& toolkit, FormEvents& events);

}  // namespace orvinade::testing
