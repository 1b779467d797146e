// Where the start-up's phases end, told to whoever watches them: the benchmarks' copy of the
// program installs an observer that times them; the program itself installs none, and then
// telling costs one test of a pointer. It owns only that pointer.
#pragma once

namespace orvinade::desktop {

class StartupObserver {
 public:
  // `phase` names the phase that has just ended; the name lives for the whole run.
  virtual void PhaseEnded(const char* phase) = 0;
  // The start-up is over: no phase follows.
  virtual void StartupEnded() = 0;

 protected:
  ~StartupObserver() = default;
};

// From now on `observer` is told (nullptr: nobody). Set it before the start-up begins.
void ObserveStartup(StartupObserver* observer);

void StartupPhaseEnded(const char* phase);
void StartupEnded();

}  // namespace orvinade::desktop
