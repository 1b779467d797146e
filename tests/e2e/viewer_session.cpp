// Starting, finding, driving and watching the viewer.
#include "viewer_session.hpp"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "processor_wait.hpp"

#ifndef ORVINADE_PROGRAM
#error "ORVINADE_PROGRAM must name the built viewer"
#endif
#ifndef ORVINADE_VIEWER_SANITIZED
#error "ORVINADE_VIEWER_SANITIZED must say whether the viewer has AddressSanitizer"
#endif

namespace orvinade::e2e {
namespace {

constexpr auto kSampleInterval = std::chrono::milliseconds(10);

// The viewer's own window among the viewable top levels, or inside the frame a window manager
// put around it; 0 when it is not (yet) there.
Window FindViewerWindow(Display* display, pid_t viewer, bool managed) {
  const auto windows = ViewableTopLevels(display);
  for (Window w : windows) {
    if (WindowPid(display, w) == viewer) return w;
    if (!managed) continue;
    XErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) continue;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      if (WindowPid(display, children[i]) == viewer) found = children[i];
    }
    if (children != nullptr) XFree(children);
    if (found != 0) return found;
  }
  // Without _NET_WM_PID the viewer's window is the only one on an unmanaged server.
  if (!managed && windows.size() == 1) return windows.front();
  return 0;
}

}  // namespace

const char* ViewerProgram() {
  return ORVINADE_PROGRAM;
}

bool ViewerSanitized() {
  return ORVINADE_VIEWER_SANITIZED != 0;
}

ViewerSession::ViewerSession(const XServerOptions& server)
    : epoch_(std::chrono::steady_clock::now()), server_(server) {}

const FrameMatcher& ViewerSession::matcher() const {
  static const FrameMatcher matcher;
  return matcher;
}

void ViewerSession::Launch(const std::vector<std::string>& prefix) {
  (void)matcher();
  // The pointer waits in the far corner, so that no move reaches the viewer by chance.
  XWarpPointer(display(), None, server_.root(), 0, 0, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
  XSync(display(), False);

  std::vector<std::string> argv = prefix;
  argv.emplace_back(ViewerProgram());
  viewer_.emplace(
      ChildProcess::Options{.argv = argv, .env = server_.ClientEnv(), .capture_stderr = true});

  viewer_pid_ = viewer_->pid();
  const double start = Now();
  const double starved_at_start = Starved();
  const auto expired = [&] { return Expired(start, starved_at_start, kPatience); };
  while (window_ == 0) {
    if (!viewer_->Running())
      throw std::runtime_error("the viewer ended at start: " + Diagnostics());
    window_ = FindViewerWindow(display(), viewer_->pid(), server_.managed());
    if (window_ != 0) break;
    if (expired()) {
      throw std::runtime_error("the viewer showed no window: " + Diagnostics() + "; " +
                               DescribeWindowTree(display()));
    }
    std::this_thread::sleep_for(kSampleInterval);
  }

  watch_ = std::make_unique<WindowWatch>(server_.display_name(), window_);
  viewer_pid_ = static_cast<pid_t>(WindowPid(display(), window_).value_or(viewer_pid_));

  const auto geometry = Geometry(display(), window_);
  if (!geometry || geometry->x < 0 || geometry->y < 0 ||
      geometry->x + geometry->width > kScreenWidth ||
      geometry->y + geometry->height > kScreenHeight) {
    throw std::runtime_error("the viewer's window is not wholly on the screen");
  }
  const auto pointer = PointerOnRoot(display());
  if (pointer && pointer->first >= geometry->x && pointer->first < geometry->x + geometry->width &&
      pointer->second >= geometry->y && pointer->second < geometry->y + geometry->height) {
    throw std::runtime_error("the viewer's window covers the parked pointer");
  }

  // Without a window manager nobody hands out the focus; an operator's click on the frame would.
  while (!Focus(display(), window_)) {
    if (expired()) {
      throw std::runtime_error("the viewer's window does not take the keyboard focus");
    }
    std::this_thread::sleep_for(kSampleInterval);
  }
  for (first_frame_ = Current(); first_frame_.frame < 0; first_frame_ = Current()) {
    if (!viewer_->Running()) throw std::runtime_error("the viewer ended: " + Diagnostics());
    if (expired()) {
      throw std::runtime_error("the viewer's window shows none of the 24 frames");
    }
    std::this_thread::sleep_for(kSampleInterval);
  }
  // Frame 0 shows while the frames load, and the loop's start overwrites whatever came in then;
  // input is sent once the loop runs, which the first tick's frame 1 shows.
  for (Sample now = first_frame_; now.frame <= 0; now = Current()) {
    if (!viewer_->Running()) throw std::runtime_error("the viewer ended: " + Diagnostics());
    if (expired()) {
      throw std::runtime_error("the viewer's loop does not start: " + Diagnostics());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ViewerSession::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunTool(argv, server_.ClientEnv());
}

void ViewerSession::Key(const std::string& keysym) {
  Xdotool({"key", keysym});
}

void ViewerSession::Type(const std::string& text) {
  Xdotool({"type", "--delay", "12", text});
}

void ViewerSession::MoveTo(int x, int y) {
  Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)});
}

void ViewerSession::Click() {
  Xdotool({"click", "1"});
}

void ViewerSession::DoubleClick(std::chrono::milliseconds gap) {
  Xdotool({"click", "--repeat", "2", "--delay", std::to_string(gap.count()), "1"});
}

double ViewerSession::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

std::optional<Capture> ViewerSession::Grab() const {
  return watch_->Read().capture;
}

double ViewerSession::Starved() const {
  if (const auto waited = ProcessorWait(viewer_pid_)) viewer_wait_ = *waited;
  if (const auto waited = ProcessorWait(server_.pid())) server_wait_ = *waited;
  return viewer_wait_ + server_wait_;
}

bool ViewerSession::Expired(double start, double starved_at_start, double timeout) const {
  return WaitOver(Now(), start, timeout, Starved() - starved_at_start);
}

Sample ViewerSession::Current() const {
  Sample sample;
  sample.starved = Starved();
  sample.t = Now();
  WindowRead read = watch_->Read();
  sample.answered = Now();
  sample.shows = read.shows;
  sample.gone = !read.capture.has_value();
  if (read.capture) {
    const FrameMatch match = matcher().Identify(*read.capture);
    sample.frame = match.frame;
    sample.distance = match.distance;
  }
  return sample;
}

Watched ViewerSession::WatchUntil(const std::function<bool(const std::vector<Sample>&)>& done,
                                  double timeout) const {
  Watched watched;
  const double start = Now();
  const double starved_at_start = Starved();
  for (;;) {
    watched.samples.push_back(Current());
    if (done(watched.samples)) {
      watched.met = true;
      return watched;
    }
    if (Expired(start, starved_at_start, timeout)) return watched;
    std::this_thread::sleep_for(kSampleInterval);
  }
}

Watched ViewerSession::WatchForChanges(std::size_t count, double timeout) const {
  return WatchUntil(
      [count](const std::vector<Sample>& samples) { return Changes(samples).size() >= count; },
      timeout);
}

Watched ViewerSession::WatchForTicks(long count, double timeout) const {
  return WatchUntil(
      [count](const std::vector<Sample>& samples) {
        return samples.back().shows - samples.front().shows >= count;
      },
      timeout);
}

Watched ViewerSession::WatchUntilSettled(double steady, double timeout) const {
  return WatchUntil(
      [steady](const std::vector<Sample>& samples) { return Settled(samples, steady); }, timeout);
}

Watched ViewerSession::WatchUntilExit(double timeout) {
  return WatchUntil(
      [this](const std::vector<Sample>& samples) {
        return !viewer_->Running() && samples.back().gone;
      },
      timeout);
}

std::vector<Sample> ViewerSession::WatchUntilNot(int frame, double timeout) const {
  std::vector<Sample> samples;
  const double start = Now();
  const double starved_at_start = Starved();
  do {
    samples.push_back(Current());
    if (samples.back().frame >= 0 && samples.back().frame != frame) break;
    std::this_thread::sleep_for(kSampleInterval);
  } while (!Expired(start, starved_at_start, timeout));
  return samples;
}

std::optional<int> ViewerSession::SettledFrame(double steady, double timeout) const {
  const Watched watched = WatchUntilSettled(steady, timeout);
  if (!watched.met) return std::nullopt;
  return watched.samples.back().frame;
}

std::optional<ExitStatus> ViewerSession::WaitForExit(std::chrono::milliseconds timeout) {
  return viewer_->WaitFor(timeout);
}

void ViewerSession::Signal(int signal) {
  viewer_->Signal(signal);
}

std::string ViewerSession::Diagnostics() {
  if (!viewer_) return "the viewer was not started";
  const auto status = viewer_->WaitFor(std::chrono::milliseconds(0));
  std::string out = status ? "viewer ended with " + status->Describe() : "viewer still running";
  const std::string err = viewer_->Stderr();
  out += err.empty() ? "; nothing on stderr" : "; stderr:\n" + err;
  return out;
}

}  // namespace orvinade::e2e
