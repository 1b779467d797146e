/*
 * Runs weston as a window on an X display and the viewer as weston's client, then reads that
 * window's pixels and drives its pointer with xdotool. The constructor returns once weston has
 * both its socket and its window. Launch then repeats one round, grab the output, look for the
 * viewer's sunken edge, drag the window down if too few rows lie above it, until the placement
 * fits. Captures, the stored placement and clicks share one coordinate system, the pixels of
 * weston's output window.
 */
#include "weston_session.hpp"

#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "viewer_session.hpp"
#include "window_look.hpp"
#include "x_window.hpp"

namespace orvinade::e2e {
namespace {

// Shift count and width of a colour mask of the visual, to scale a channel to 8 bits.
struct Channel {
  int shift = 0;
  // The mask moved down to bit 0, which is also the channel's largest value; 0 stands for a
  // channel without a mask.
  unsigned long max = 0;
};

// Counts the zero bits below the mask: 0xF800 gives shift 11 and max 31, 0xFF00 gives shift 8 and
// max 255.
Channel ChannelOf(unsigned long mask) {
  Channel c;
  // A zero mask has no lowest set bit, so the loop below would never end on it.
  if (mask == 0) return c;
  while ((mask & 1UL) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

// Multiplies before dividing, so that the integer division keeps the precision: with max 31, 31
// becomes 255 and 16 becomes 131.
std::uint8_t Scale(unsigned long pixel, const Channel& c) {
  if (c.max == 0) return 0;
  return static_cast<std::uint8_t>(((pixel >> c.shift) & c.max) * 255UL / c.max);
}

// The whole window, read back from the server; nullopt when the window is gone or unmapped.
std::optional<Capture> ReadWindow(Display* display, Window window) {
  // The window can vanish between two requests, and Xlib's default error handler would end the
  // test program; the trap is asked after each request instead.
  XErrorTrap trap(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || !trap.Ok() ||
      attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr || !trap.Ok()) {
    // An image can be there although the trap has seen an error; it still has to be freed.
    if (image != nullptr) XDestroyImage(image);
    return std::nullopt;
  }
  Capture capture;
  capture.width = image->width;
  capture.height = image->height;
  capture.rgb.resize(static_cast<std::size_t>(capture.width) *
                     static_cast<std::size_t>(capture.height) * 3);
  const Channel red = ChannelOf(image->red_mask);
  const Channel green = ChannelOf(image->green_mask);
  const Channel blue = ChannelOf(image->blue_mask);
  // The common layout is read straight from memory, which saves a call to XGetPixel for each
  // pixel, 630000 of them in a 900 by 700 window. Other depths and byte orders take the slower
  // way.
  const bool packed = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  std::uint8_t* out = capture.rgb.data();
  for (int y = 0; y < capture.height; ++y) {
    // Rows are stepped by bytes_per_line, as a row may be padded beyond its pixels.
    const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
    for (int x = 0; x < capture.width; ++x) {
      unsigned long pixel = 0;
      if (packed) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        pixel = static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
                static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
      } else {
        pixel = XGetPixel(image, x, y);
      }
      *out++ = Scale(pixel, red);
      *out++ = Scale(pixel, green);
      *out++ = Scale(pixel, blue);
    }
  }
  XDestroyImage(image);
  return capture;
}

// Smaller than the X screen, so that the pointer can leave weston's window.
constexpr int kOutputWidth = 900;
constexpr int kOutputHeight = 700;
static_assert(kOutputWidth < kScreenWidth && kOutputHeight < kScreenHeight);
// A fixed name serves every session, because the socket lies in the session's own runtime folder.
constexpr const char* kSocket = "wayland-orvinade";
// libdecor's drawing plugin, which the package recommends; without it nothing draws a frame.
bool CairoPluginInstalled() {
  // Zeroed first, so that globfree has a valid structure to work on when nothing matched.
  glob_t found{};
  const bool any = glob("/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so", 0, nullptr, &found) == 0;
  globfree(&found);
  return any;
}

// No panel, no screen lock, no on-screen keyboard: the output shows the desktop's colour and the
// viewer's window alone.
constexpr const char* kConfig =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "panel-position=none\n"
    "background-color=0xff205030\n"
    "locking=false\n"
    "[input-method]\n"
    "path=\n";

// Tries each folder of PATH in turn. The last one has no colon after it, so its end is clamped to
// the string's length: "/usr/bin:/bin" gives 0 to 8, then 9 to 13, and start at 14 ends the loop.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Compares exactly, without tolerance, so a blended or covered pixel does not match.
bool Is(const Capture& capture, int x, int y, const Rgb& colour) {
  const std::uint8_t* p = capture.At(x, y);
  return p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
}

}  // namespace

// Tries positions row by row and returns the first whose edge lines all match. The bounds admit
// only positions where the whole client area fits in the capture, so a window partly off the
// output is not found.
std::optional<Placement> FindClientArea(const Capture& capture) {
  const Rgb& outer = kEdgeColours.outer_top_left;
  const Rgb& inner = kEdgeColours.inner_top_left;
  for (int y = 0; y + kWindowHeight <= capture.height; ++y) {
    for (int x = 0; x + kWindowWidth <= capture.width; ++x) {
      if (!Is(capture, x, y, outer)) continue;
      // Two pixels at the right reject most false starts before the long walks along the edges.
      bool edge = Is(capture, x + kWindowWidth - 1, y, kEdgeColours.outer_right) &&
                  Is(capture, x + kWindowWidth - 2, y + 1, kEdgeColours.inner_right);
      // Stops one short of the right column, whose corner pixel has the outer right colour; the
      // inner row below stops before its own right-hand pixel likewise.
      for (int i = 0; edge && i < kWindowWidth - 1; ++i) edge = Is(capture, x + i, y, outer);
      for (int i = 0; edge && i < kWindowHeight; ++i) edge = Is(capture, x, y + i, outer);
      for (int i = 1; edge && i < kWindowWidth - 2; ++i) edge = Is(capture, x + i, y + 1, inner);
      for (int i = 1; edge && i < kWindowHeight; ++i) edge = Is(capture, x + 1, y + i, inner);
      if (edge) return Placement{x, y};
    }
  }
  return std::nullopt;
}

// Names the first thing missing, or returns nullopt when a session can be started; ask before
// constructing one, since the constructor throws on failure.
std::optional<std::string> WestonSession::Unavailable() {
  for (const char* program : {"weston", "Xvfb", "xdotool"}) {
    if (!OnPath(program)) {
      return std::string(program) +
             " is not installed (Debian packages weston, xvfb and xdotool; `make test` installs "
             "them)";
    }
  }
  if (!CairoPluginInstalled()) {
    return std::string(
        "libdecor's cairo plugin is not installed (Debian package "
        "libdecor-0-plugin-1-cairo; `make test` installs it)");
  }
  return std::nullopt;
}

WestonSession::WestonSession() {
  runtime_dir_ = (std::filesystem::temp_directory_path() / "orvinade-weston-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so runtime_dir_ holds the real name from here
  // on. The folder is open to its owner alone, as a Wayland runtime folder has to be.
  if (mkdtemp(runtime_dir_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string config = runtime_dir_ + "/weston.ini";
  { std::ofstream(config) << kConfig; }
  EnvChanges env = x_.ClientEnv();
  env["XDG_RUNTIME_DIR"] = runtime_dir_;
  env["HOME"] = runtime_dir_;
  weston_.emplace(ChildProcess::Options{
      .argv = {"weston", "--config=" + config, "--backend=x11-backend.so", "--use-pixman",
               "--width=" + std::to_string(kOutputWidth),
               "--height=" + std::to_string(kOutputHeight), std::string("--socket=") + kSocket},
      .env = env,
      .capture_stderr = true});
  const std::string socket = runtime_dir_ + "/" + kSocket;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Asked before the deadline, so that an early end is reported at once with weston's own words,
    // not after 20 seconds.
    if (!weston_->Running())
      throw std::runtime_error("weston ended at once:\n" + weston_->Stderr());
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("weston did not come up:\n" + weston_->Stderr());
    }
    const std::vector<Window> windows = ViewableTopLevels(x_.display());
    // Both are needed: the viewer connects through the socket, and Grab reads the window.
    if (access(socket.c_str(), F_OK) == 0 && !windows.empty()) {
      output_ = windows.front();
      // weston's output window opens under the pointer, and then at times hears nothing of it:
      // the pointer leaves the window and comes back, so that weston knows it is there.
      RunTool({"xdotool", "mousemove", std::to_string(kScreenWidth - 1),
               std::to_string(kScreenHeight - 1), "sleep", "0.1", "mousemove", "--window",
               std::to_string(output_), std::to_string(kOutputWidth - 1),
               std::to_string(kOutputHeight - 1)},
              x_.ClientEnv());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

WestonSession::~WestonSession() {
  // The viewer goes first, while its compositor still runs, and the folder last, after both its
  // users. The error_code form keeps a failed removal from throwing out of the destructor.
  viewer_.reset();
  weston_.reset();
  std::error_code error;
  std::filesystem::remove_all(runtime_dir_, error);
}

EnvChanges WestonSession::ClientEnv() const {
  // DISPLAY gets no value here, though weston itself is started with one: the viewer is a client
  // of weston, not of the X server beneath.
  return {{"XDG_RUNTIME_DIR", runtime_dir_},
          {"WAYLAND_DISPLAY", kSocket},
          {"DISPLAY", std::nullopt},
          {"HOME", runtime_dir_}};
}

// Returns only with the client area whole on the output and at least room_above rows over it, and
// placement_ set to match. Throws if the process ends first or 20 seconds pass.
void WestonSession::Launch(const std::vector<std::string>& prefix, const EnvChanges& env,
                           int room_above) {
  std::vector<std::string> argv = prefix;
  argv.emplace_back(ViewerProgram());
  EnvChanges all = ClientEnv();
  // The caller's entries replace the session's own of the same name.
  for (const auto& [name, value] : env) all[name] = value;
  // With a prefix, the process started is the prefix's program, so a tracer's pid is found here
  // and not the viewer's.
  viewer_.emplace(ChildProcess::Options{.argv = argv, .env = all, .capture_stderr = true});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto next_move = std::chrono::steady_clock::now();
  std::string seen = "never";
  for (;;) {
    if (const auto capture = Grab()) {
      if (const auto found = FindClientArea(*capture)) {
        placement_ = *found;
        if (placement_.y >= room_above) return;
        seen = "at " + std::to_string(placement_.x) + "," + std::to_string(placement_.y);
        // weston puts a new window anywhere on the output, at times with the top of its frame cut
        // off: then the window is dragged down as an operator would, with the Super key held, and
        // once more should a drag not take.
        if (std::chrono::steady_clock::now() >= next_move) {
          // Aims 20 rows past the need: with room_above 6 and the area at row 2, it moves 24 down,
          // to row 26.
          MoveDown(room_above + 20 - placement_.y);
          next_move = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        }
      }
    }
    if (!viewer_->Running()) throw std::runtime_error("the viewer ended:\n" + viewer_->Stderr());
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(
          "the viewer's client area did not come on screen whole (seen: " + seen + ")");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<Capture> WestonSession::Grab() const {
  return ReadWindow(x_.display(), output_);
}

// Gathers the whole drag into one xdotool command and leaves placement_ alone; Launch finds the
// new place in a later capture.
void WestonSession::MoveDown(int by) {
  std::vector<std::string> argv = {"xdotool"};
  const auto move_to = [&](int x, int y) {
    argv.insert(argv.end(), {"mousemove", "--window", std::to_string(output_), std::to_string(x),
                             std::to_string(y), "sleep", "0.1"});
  };
  // By the visible part of the title bar, as libdecor offers; by the window itself with the Super
  // key held, as weston offers, where none of the bar shows.
  const bool bar_shows = placement_.y >= 4;
  const int x = placement_.x + kWindowWidth / 4;
  // With the area at row 10 the bar is gripped at row 5; at row 2 too little of it shows, and the
  // middle of the window is gripped instead.
  const int y = bar_shows ? placement_.y / 2 : placement_.y + kWindowHeight / 2;
  move_to(x, y);
  // Super goes down before the button and up after it, so that weston takes the press as a drag
  // rather than passing it to the viewer.
  if (!bar_shows) argv.insert(argv.end(), {"keydown", "super"});
  argv.insert(argv.end(), {"mousedown", "1"});
  // The motion comes in two steps with the button held, each followed by a pause: a drag by 24
  // goes through 12.
  move_to(x, y + by / 2);
  move_to(x, y + by);
  argv.insert(argv.end(), {"mouseup", "1"});
  if (!bar_shows) argv.insert(argv.end(), {"keyup", "super"});
  // The pointer's arrow, drawn over the frame, would hide what the tests read.
  move_to(kOutputWidth - 1, kOutputHeight - 1);
  RunTool(argv, x_.ClientEnv());
}

// Takes output pixels, not client-area ones, so callers add the placement. Repeated clicks come 80
// ms apart, and two of them make a double-click.
void WestonSession::ClickAt(int x, int y, int clicks) {
  RunTool({"xdotool", "mousemove", "--window", std::to_string(output_), std::to_string(x),
           std::to_string(y)},
          x_.ClientEnv());
  RunTool({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"},
          x_.ClientEnv());
}

// Either process may not have been started yet, so each is checked before its stderr is read.
std::string WestonSession::Diagnostics() {
  std::string text = "weston's stderr:\n" + (weston_ ? weston_->Stderr() : std::string());
  if (viewer_) text += "\nthe viewer's stderr:\n" + viewer_->Stderr();
  return text;
}

}  // namespace orvinade::e2e
