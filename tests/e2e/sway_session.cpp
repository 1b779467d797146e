#include "sway_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "processor_wait.hpp"

namespace orvinade::e2e {
namespace {

constexpr auto kSampleInterval = std::chrono::milliseconds(10);
// Room where a sample's time is compared with the log's: the log's clock (CLOCK_REALTIME) and the
// session's (CLOCK_MONOTONIC) go at one rate unless the system time is set, and were read
// microseconds apart when the session began.
constexpr double kClockSlack = 0.002;

// Microseconds of `clock`, kept to 32 bits as libwayland does.
std::uint32_t Microseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000U);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// sway, output and window placement: a floating window without sway's own border, at a known
// place, so that grim reads exactly the client area.
constexpr const char* kConfig =
    "xwayland disable\n"
    "output HEADLESS-1 resolution 1024x768 position 0 0\n"
    "default_floating_border none\n"
    "for_window [app_id=\"orvinade\"] move position 100 100\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM (P6, 8 bits), as grim writes it.
std::optional<Capture> ParsePpm(const std::string& data) {
  std::size_t at = 0;
  auto token = [&]() {
    while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    const std::size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") return std::nullopt;
  Capture capture;
  capture.width = std::stoi(token());
  capture.height = std::stoi(token());
  if (token() != "255") return std::nullopt;
  ++at;
  const std::size_t bytes =
      static_cast<std::size_t>(capture.width) * static_cast<std::size_t>(capture.height) * 3;
  if (data.size() < at + bytes) return std::nullopt;
  capture.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  return capture;
}

}  // namespace

std::optional<std::string> SwaySession::Unavailable() {
  for (const char* program : {"sway", "swaymsg", "wtype", "grim"}) {
    if (!OnPath(program)) {
      return std::string(program) +
             " is not installed (Debian packages sway, wtype and grim; `make test` installs them)";
    }
  }
  if (geteuid() == 0 && !OnPath("setpriv")) {
    return std::string("setpriv is not installed, and sway refuses to run as root");
  }
  return std::nullopt;
}

SwaySession::SwaySession(const std::string& extra_config)
    : epoch_(std::chrono::steady_clock::now()), log_origin_us_(Microseconds(CLOCK_REALTIME)) {
  runtime_dir_ = (std::filesystem::temp_directory_path() / "orvinade-sway-XXXXXX").string();
  if (mkdtemp(runtime_dir_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  std::vector<std::string> argv = {"sway", "-c", runtime_dir_ + "/config"};
  { std::ofstream(runtime_dir_ + "/config") << kConfig << extra_config; }
  chmod((runtime_dir_ + "/config").c_str(), 0644);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("there is no user nobody to run sway as");
    if (chown(runtime_dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      throw std::runtime_error("cannot give the runtime folder to nobody");
    }
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
  }
  sway_.emplace(ChildProcess::Options{.argv = argv,
                                      .env = {{"XDG_RUNTIME_DIR", runtime_dir_},
                                              {"WLR_BACKENDS", "headless"},
                                              {"WLR_RENDERER", "pixman"},
                                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                              {"HOME", runtime_dir_},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"DISPLAY", std::nullopt},
                                              {"SWAYSOCK", std::nullopt}},
                                      .capture_stderr = true});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (socket_.empty() || ipc_socket_.empty()) {
    if (!sway_->Running()) throw std::runtime_error("sway ended at once:\n" + sway_->Stderr());
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("sway did not come up:\n" + sway_->Stderr());
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_dir_, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) socket_ = name;
      if (name.rfind("sway-ipc.", 0) == 0) ipc_socket_ = entry.path().string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The seat has a keyboard only while some keyboard device exists, and a window binds its
  // keyboard when the seat offers one. wtype's own keyboard lives only as long as one run, too
  // short for that: this one stays for the whole session. The same goes for the pointer, which
  // swaymsg moves once a device is there, and which clicks when the test says so.
  keyboard_.emplace(ChildProcess::Options{.argv = {"wtype", "-s", "3600000"}, .env = ClientEnv()});
  int commands[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  pointer_commands_ = commands[0];
  try {
    pointer_.emplace(
        ChildProcess::Options{.argv = {ORVINADE_VIRTUAL_POINTER, std::to_string(commands[1])},
                              .env = ClientEnv(),
                              .capture_stderr = true,
                              .inherit_fd = commands[1]});
  } catch (...) {
    close(commands[1]);
    throw;
  }
  close(commands[1]);
  const auto devices_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Pointer 1 and keyboard 2.
  while (Swaymsg({"-t", "get_seats"}).find("\"capabilities\": 3") == std::string::npos) {
    if (!pointer_->Running()) throw std::runtime_error("no pointer device:\n" + pointer_->Stderr());
    if (std::chrono::steady_clock::now() > devices_deadline) {
      throw std::runtime_error("the seat got no keyboard and pointer");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Away from where the window will be: a pointer over it from the start would set the pace.
  Swaymsg({"seat", "seat0", "cursor", "set", "1000", "740"});
}

SwaySession::~SwaySession() {
  viewer_.reset();
  if (pointer_commands_ >= 0) close(pointer_commands_);
  pointer_.reset();
  keyboard_.reset();
  sway_.reset();
  std::error_code error;
  std::filesystem::remove_all(runtime_dir_, error);
}

EnvChanges SwaySession::ClientEnv() const {
  return {{"XDG_RUNTIME_DIR", runtime_dir_},
          {"WAYLAND_DISPLAY", socket_},
          {"SWAYSOCK", ipc_socket_},
          {"DISPLAY", std::nullopt}};
}

void SwaySession::Launch(const EnvChanges& env, const std::vector<std::string>& prefix) {
  Start(env, prefix, false);
}

void SwaySession::LaunchLogged(const EnvChanges& env) {
  Start(env, {}, true);
}

void SwaySession::Start(const EnvChanges& env, const std::vector<std::string>& prefix,
                        bool logged) {
  EnvChanges all = ClientEnv();
  all["WAYLAND_DEBUG"] = logged ? std::optional<std::string>("client") : std::nullopt;
  for (const auto& [name, value] : env) all[name] = value;
  matcher_.emplace();
  log_.reset();
  if (logged) log_.emplace(log_origin_us_);
  log_read_ = 0;
  std::vector<std::string> argv = prefix;
  argv.emplace_back(ViewerProgram());
  viewer_.emplace(ChildProcess::Options{.argv = argv, .env = all, .capture_stderr = true});
  const Watched watched = WatchUntil([](const std::vector<Sample>& samples) {
    return !samples.empty() && samples.back().frame >= 0;
  });
  if (!watched.met) throw std::runtime_error("no frame of the viewer came on screen");
  first_frame_ = watched.samples.back();
}

void SwaySession::Wtype(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"wtype"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunTool(argv, ClientEnv());
}

std::string SwaySession::Swaymsg(const std::vector<std::string>& args) {
  std::string out = runtime_dir_ + "/swaymsg.out";
  std::vector<std::string> argv = {"sh", "-c", "exec swaymsg \"$@\" > \"$0\"", out};
  argv.insert(argv.end(), args.begin(), args.end());
  RunTool(argv, ClientEnv());
  return ReadAll(out);
}

void SwaySession::PointerTo(int x, int y) {
  Swaymsg({"seat", "seat0", "cursor", "set", std::to_string(kSwayWindowX + x),
           std::to_string(kSwayWindowY + y)});
}

void SwaySession::Button(std::uint32_t time, int state) {
  const std::string line = "button " + std::to_string(time) + " " + std::to_string(state) + "\n";
  if (send(pointer_commands_, line.data(), line.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the pointer device is gone:\n" + pointer_->Stderr());
  }
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answer.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{pointer_commands_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
      throw std::runtime_error("the pointer device does not answer");
    }
    char buffer[64];
    const ssize_t got = read(pointer_commands_, buffer, sizeof buffer);
    if (got <= 0) throw std::runtime_error("the pointer device is gone:\n" + pointer_->Stderr());
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer != "done\n") throw std::runtime_error("the pointer device refused: " + answer);
}

void SwaySession::Click() {
  const std::uint32_t now = Microseconds(CLOCK_MONOTONIC) / 1000U;
  Button(now, 1);
  Button(now + 10, 0);
}

void SwaySession::DoubleClick(std::chrono::milliseconds gap) {
  const auto first = std::chrono::steady_clock::now();
  const std::uint32_t now = Microseconds(CLOCK_MONOTONIC) / 1000U;
  const auto apart = static_cast<std::uint32_t>(gap.count());
  Button(now, 1);
  Button(now + 10, 0);
  // The second press comes about `gap` later, but its event time alone decides.
  std::this_thread::sleep_until(first + gap);
  Button(now + apart, 1);
  Button(now + apart + 10, 0);
}

double SwaySession::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

std::optional<Capture> SwaySession::Grab() const {
  const std::string out = runtime_dir_ + "/grab.ppm";
  try {
    RunTool({"grim", "-t", "ppm", "-g",
             std::to_string(kSwayWindowX) + "," + std::to_string(kSwayWindowY) + " " +
                 std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight),
             out},
            ClientEnv());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return ParsePpm(ReadAll(out));
}

std::optional<Capture> SwaySession::GrabOutput() const {
  const std::string out = runtime_dir_ + "/output.ppm";
  try {
    RunTool({"grim", "-t", "ppm", out}, ClientEnv());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return ParsePpm(ReadAll(out));
}

double SwaySession::Starved() const {
  if (viewer_) {
    if (const auto waited = ProcessorWait(viewer_->pid())) viewer_wait_ = *waited;
  }
  if (const auto waited = ProcessorWait(sway_->pid())) sway_wait_ = *waited;
  return viewer_wait_ + sway_wait_;
}

void SwaySession::ReadLog() {
  if (!log_ || !viewer_) return;
  const std::string text = viewer_->Stderr(log_read_);
  log_read_ += text.size();
  log_->Add(text);
}

const RequestLog& SwaySession::Logged() {
  if (!log_) throw std::logic_error("the viewer's requests are not logged");
  ReadLog();
  return *log_;
}

void SwaySession::Count(Sample& sample) const {
  // grim is started after the read was asked, so sway takes in every picture the viewer sent
  // before that ahead of the copy, and the viewer sends each before it asks for the next: the
  // frame on screen is at least the one before the last logged by then. It was logged before the
  // read was answered, besides one line libwayland may have stamped but not yet written. sway
  // reads a client 4 KB at a time, some 78 shows: at the speed-mode paces, where more can wait
  // unread, the least may come out high by as many, far under what their checks could notice.
  const long least = std::max(0L, log_->ShownBefore(sample.t - kClockSlack) - 1);
  const double answered = sample.answered + kClockSlack;
  const long most = log_->ShownBefore(answered) + (log_->latest() >= answered ? 0 : 1);
  sample.shows = least;
  sample.shows_unsure = most - least;
}

Sample SwaySession::Current() {
  Sample sample;
  sample.starved = Starved();
  sample.t = Now();
  const auto capture = Grab();
  sample.answered = Now();
  sample.gone = !capture.has_value();
  if (capture) {
    const FrameMatch match = matcher_->Identify(*capture);
    sample.frame = match.frame;
    sample.distance = match.distance;
  }
  if (log_) {
    ReadLog();
    Count(sample);
  }
  return sample;
}

Watched SwaySession::WatchUntil(const std::function<bool(const std::vector<Sample>&)>& done,
                                double timeout) {
  Watched watched;
  const double start = Now();
  const double starved_at_start = Starved();
  for (;;) {
    watched.samples.push_back(Current());
    if (done(watched.samples)) {
      watched.met = true;
      break;
    }
    if (WaitOver(Now(), start, timeout, Starved() - starved_at_start)) break;
    std::this_thread::sleep_for(kSampleInterval);
  }
  if (log_) {
    ReadLog();
    for (Sample& sample : watched.samples) Count(sample);
  }
  return watched;
}

Watched SwaySession::WatchUntilNot(int frame, double timeout) {
  return WatchUntil(
      [frame](const std::vector<Sample>& samples) {
        return samples.back().frame >= 0 && samples.back().frame != frame;
      },
      timeout);
}

bool SwaySession::Standing(const std::vector<Sample>& samples, double steady) const {
  if (!log_) return Settled(samples, steady);
  if (samples.empty() || samples.back().frame < 0) return false;
  const Sample& last = samples.back();
  // The whole time the same frame on screen, and the same picture in each of the shows asked for
  // then, of which there are at least two: the loop ticked and showed nothing new.
  auto first = samples.rbegin();
  while (first != samples.rend() && first->frame == last.frame && last.t - first->t < steady) {
    ++first;
  }
  if (first == samples.rend() || first->frame != last.frame) return false;
  const std::vector<Show>& shows = log_->shows();
  const auto from = std::partition_point(shows.begin(), shows.end(), [&](const Show& show) {
    return show.t < first->t - kClockSlack;
  });
  const auto to = std::partition_point(
      from, shows.end(), [&](const Show& show) { return show.t <= last.answered + kClockSlack; });
  return to - from >= 2 &&
         std::all_of(from, to, [&](const Show& show) { return show.buffer == from->buffer; });
}

std::optional<int> SwaySession::SettledFrame(double steady, double timeout) {
  const Watched watched = WatchUntil(
      [this, steady](const std::vector<Sample>& samples) {
        ReadLog();
        return Standing(samples, steady);
      },
      timeout);
  if (!watched.met) return std::nullopt;
  return watched.samples.back().frame;
}

std::string SwaySession::Diagnostics() {
  std::string text = "sway's stderr:\n" + (sway_ ? sway_->Stderr() : std::string());
  if (!viewer_) return text;
  const std::string err = viewer_->Stderr();
  if (!log_) return text + "\nthe viewer's stderr:\n" + err;
  // The log can run to megabytes: its last lines, and everything else in full.
  constexpr std::size_t kLastLines = 20;
  std::vector<std::string_view> logged;
  std::string own;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size());
    const std::string_view line(err.data() + at, end - at);
    if (line.substr(0, 1) == "[" && line.find("] ") != std::string_view::npos) {
      logged.push_back(line);
    } else {
      own.append(line).append("\n");
    }
    at = end + 1;
  }
  text += "\nthe viewer's stderr besides libwayland's log:\n" + own;
  text += "the last lines of libwayland's log, of " + std::to_string(logged.size()) + ":\n";
  for (std::size_t i = logged.size() - std::min(logged.size(), kLastLines); i < logged.size();
       ++i) {
    text.append(logged[i]).append("\n");
  }
  return text;
}

double ChangeRate(const std::vector<Sample>& samples) {
  if (samples.size() < 2) return 0.0;
  const double span = samples.back().t - samples.front().t;
  return span > 0 ? static_cast<double>(Changes(samples).size()) / span : 0.0;
}

}  // namespace orvinade::e2e
