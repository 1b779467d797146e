/*
 * Plays the toolkit's part without a window. Run calls the activation handler, which calls back
 * into the fake; those calls are logged in calls_, and PumpEvents hands out the events scripted
 * for its number. A run ends by an exception, ScriptFinished or ProcessEnded, which RunOnFake
 * turns into a RunOutcome. ShownFrames and FramesPerTick are then worked out from the log, so they
 * depend on its order.
 */
#include "support/fake_toolkit.hpp"

#include <exception>
#include <stdexcept>

#include "frames/frame_holders.hpp"
#include "toolkit/window_layout.hpp"

namespace orvinade::testing {

MoveEvent MoveAtPixel(int x, int y, std::int16_t button) {
  return MoveEvent{layout::UserX(x), layout::UserY(y), button, 0};
}

FakeToolkit::FakeToolkit() {
  for (const FrameHolder& holder : FrameHolders()) {
    holders_.emplace(std::string(holder.name),
                     std::make_shared<FakePicture>(std::string(holder.name)));
  }
}

void FakeToolkit::AtPump(int pump, std::vector<FakeEvent> events) {
  // Appends, so a second call for the same pump delivers its events after those of the first.
  auto& slot = scripted_[pump];
  slot.insert(slot.end(), events.begin(), events.end());
}

void FakeToolkit::Run(FormEvents& events) {
  events_ = &events;
  // Catches std::exception only: ScriptFinished and ProcessEnded do not derive from it and pass
  // through to RunOnFake.
  try {
    events.Form_Activate();
  } catch (const std::exception& e) {
    FatalError(e.what());
  }
  FatalError("the activation handler returned");
}

PictureRef FakeToolkit::HolderPicture(std::string_view holder_name) {
  // Logged before the lookup, so a refused name shows up in calls_ too.
  calls_.push_back({CallKind::kHolderPicture, std::string(holder_name)});
  const auto found = holders_.find(holder_name);
  if (found == holders_.end()) throw std::invalid_argument("no holder " + std::string(holder_name));
  return found->second;
}

void FakeToolkit::ShowPicture(const PictureRef& picture) {
  // The cast gives null for a null reference as well as for a foreign picture; both are refused
  // before anything is logged.
  const auto* fake = dynamic_cast<const FakePicture*>(picture.get());
  if (fake == nullptr) throw std::invalid_argument("not a picture of this toolkit");
  calls_.push_back({CallKind::kShowPicture, fake->holder()});
}

void FakeToolkit::PumpEvents() {
  ++pumps_;
  calls_.push_back({CallKind::kPumpEvents, std::to_string(pumps_)});
  if (observer_) observer_(pumps_);
  const auto found = scripted_.find(pumps_);
  const std::vector<FakeEvent> none;
  // Each event is a copy, because the handlers take references and may change the values; the
  // script stays as written.
  for (FakeEvent event : (found == scripted_.end() || events_ == nullptr) ? none : found->second) {
    if (auto* key = std::get_if<KeyEvent>(&event)) {
      events_->Picture1_KeyPress(key->code);
    } else if (auto* move = std::get_if<MoveEvent>(&event)) {
      events_->Picture1_MouseMove(move->button, move->shift, move->X, move->Y);
    } else if (std::holds_alternative<ClickEvent>(event)) {
      events_->Picture1_Click();
    } else {
      events_->Picture1_DblClick();
    }
  }
  // Comes after delivery, so the last pump's events still reach the handlers.
  if (pumps_ >= last_pump_) throw ScriptFinished{};
}

void FakeToolkit::WindowRequest() {
  calls_.push_back({CallKind::kWindowRequest, {}});
  if (!window_request_failure_.empty()) throw std::runtime_error(window_request_failure_);
}

void FakeToolkit::EndProcess() {
  calls_.push_back({CallKind::kEndProcess, {}});
  throw ProcessEnded{0};
}

void FakeToolkit::FatalError(std::string_view what) {
  calls_.push_back({CallKind::kFatalError, std::string(what)});
  throw ProcessEnded{1};
}

namespace {

int FrameOfHolder(const std::string& holder) {
  // Skips the five letters of "Image" and makes the number zero-based: "Image13" gives 12.
  return std::stoi(holder.substr(5)) - 1;
}

}  // namespace

std::vector<int> FakeToolkit::ShownFrames() const {
  std::vector<int> shown;
  for (const Call& call : calls_) {
    if (call.kind == CallKind::kShowPicture) shown.push_back(FrameOfHolder(call.detail));
  }
  return shown;
}

std::vector<int> FakeToolkit::FramesPerTick() const {
  std::vector<int> ticks;
  int pump = 0;
  int last_shown = -1;
  for (const Call& call : calls_) {
    if (call.kind == CallKind::kShowPicture) last_shown = FrameOfHolder(call.detail);
    // The first 23 pumps belong to loading and are only counted. If "Image2" is the last show
    // before pump 24, the first tick is 1; a pump without a new show repeats the frame before it,
    // and -1 means nothing was shown yet.
    if (call.kind == CallKind::kPumpEvents && ++pump > 23) ticks.push_back(last_shown);
  }
  return ticks;
}

RunOutcome RunOnFake(FakeToolkit& toolkit, FormEvents& events) {
  RunOutcome outcome;
  try {
    toolkit.Run(events);
  } catch (const ScriptFinished&) {
    outcome.script_finished = true;
  } catch (const ProcessEnded& ended) {
    outcome.exit_status = ended.status;
    for (const auto& call : toolkit.calls()) {
      if (call.kind == FakeToolkit::CallKind::kFatalError) outcome.fatal_message = call.detail;
    }
  }
  return outcome;
}

}  // namespace orvinade::testing
