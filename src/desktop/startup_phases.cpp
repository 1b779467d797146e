#include "desktop/startup_phases.hpp"

namespace orvinade::desktop {
namespace {

// Set before main by the copy that watches, read on the main thread only.
constinit StartupObserver* observer_of_startup = nullptr;

}  // namespace

void ObserveStartup(StartupObserver* observer) {
  observer_of_startup = observer;
}

void StartupPhaseEnded(const char* phase) {
  if (observer_of_startup != nullptr) observer_of_startup->PhaseEnded(phase);
}

void StartupEnded() {
  if (observer_of_startup != nullptr) observer_of_startup->StartupEnded();
}

}  // namespace orvinade::desktop
