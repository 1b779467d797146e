/*
 * Carries the window from building to the end of the process. Run builds and activates it, then
 * pumps for ever; PumpEvents is the same step without the wait. The events_ pointer doubles as the
 * mark that the window is built, and showing or pumping before that throws.
 */
#include "desktop/desktop_toolkit.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include "desktop/fatal_report.hpp"
#include "desktop/startup_phases.hpp"

namespace orvinade::desktop {
namespace {

// Runs `step`; whatever escapes it goes to the fatal error report.
template <typename Step>
void Guarded(Toolkit& toolkit, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    toolkit.FatalError("out of memory");
  } catch (const std::exception& e) {
    toolkit.FatalError(e.what());
  } catch (...) {
    toolkit.FatalError("unknown failure");
  }
}

}  // namespace

void DesktopToolkit::Run(FormEvents& events) {
  Guarded(*this, [&] {
    Build(events);
    events.Form_Activate();
  });
  // The activation handler runs for the rest of the process; should it ever return, the window
  // goes on answering until it is closed.
  for (;;) {
    Guarded(*this, [&] { Pump(true); });
  }
}

void DesktopToolkit::Build(FormEvents& events) {
  if (events_ != nullptr) throw std::logic_error("the window is already built");
  MakeWindow(holders_);
  // Set only after MakeWindow returns: if that throws, RequireBuilt goes on refusing.
  events_ = &events;
  StartupPhaseEnded("mapped");
}

PictureRef DesktopToolkit::HolderPicture(std::string_view holder_name) {
  return holders_.Carried(holder_name);
}

void DesktopToolkit::ShowPicture(const PictureRef& picture) {
  RequireBuilt();
  // A picture no holder carries throws here, before Show or the phase mark is reached.
  Show(holders_.Own(picture));
  if (!shown_) {
    shown_ = true;
    StartupPhaseEnded("copied");
  }
}

void DesktopToolkit::PumpEvents() {
  Pump(false);
}

void DesktopToolkit::Pump(bool wait) {
  RequireBuilt();
  if (!started_) {
    // Raised before the work, so that a FinishStartup that throws or pumps is not entered twice.
    started_ = true;
    StartupPhaseEnded("pumped");
    FinishStartup();
    StartupPhaseEnded("deferred");
    StartupEnded();
  }
  if (wait) {
    WaitForEvents();
  } else {
    ReadEvents();
  }
  Deliver();
}

void DesktopToolkit::EndProcess() {
  // _Exit runs no destructors and is not bound to flush stdio, so buffered output goes out first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

void DesktopToolkit::FatalError(std::string_view what) {
  ReportFatal(what);
}

void DesktopToolkit::RequireBuilt() const {
  if (events_ == nullptr) throw std::logic_error("the window is not built");
}

void DesktopToolkit::Close() {
  WindowRequest();
  EndProcess();
}

}  // namespace orvinade::desktop
