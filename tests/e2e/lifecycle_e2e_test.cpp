// How a run ends, how it fails without a display, and that a long burst of random input leaves
// it running, showing frames, and no bigger than before.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "report_verdict.hpp"
#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

// A model standing in jog mode shows one frame for this long: fifteen ticks at jog mode's pace.
constexpr double kJogStandingTime = 0.3;

struct QuitCase {
  const char* name;
  std::function<void(ViewerSession&)> prepare;
  std::function<void(ViewerSession&)> quit;
};

// Ticks the server may still show once a quit or a signal went out: the tick after a pump that
// ran just before the event arrived.
constexpr long kTicksAfterTheEnd = 1;

void PrintTo(const QuitCase& c, std::ostream* out) {
  *out << c.name;
}

class QuitTest : public ViewerTestWithParam<QuitCase> {};

TEST_P(QuitTest, EndsAtOnceWithStatusZero) {
  if (GetParam().prepare) GetParam().prepare(session());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(session().viewer().Running()) << session().Diagnostics();
  const double sent = session().Now();
  const double starved = session().Starved();
  GetParam().quit(session());
  const Watched ending = session().WatchUntilExit();
  ASSERT_TRUE(ending.met) << "still running " << kPatience << " s later";
  const double ended = session().Now();
  const auto status = session().WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_LT(ended - sent - (session().Starved() - starved), kQuitTime);
  // Every sample of the watch came after the quit went out, and the last one after the window
  // was gone: between them are all the ticks the viewer ran after the quit.
  EXPECT_LE(ending.samples.back().shows - ending.samples.front().shows, kTicksAfterTheEnd)
      << "ticks ran on after the quit:" << Describe(ending.samples);
}

const QuitCase kQuitCases[] = {
    {"EscWhileRunning", nullptr, [](ViewerSession& s) { s.Key("Escape"); }},
    {"EscWhileStandingInJogMode",
     [](ViewerSession& s) {
       s.MoveTo(200, 200);
       s.Click();
       s.MoveTo(200, 240);
       ASSERT_TRUE(s.SettledFrame(kJogStandingTime).has_value())
           << "the move in jog mode did not stop the model";
     },
     [](ViewerSession& s) { s.Key("Escape"); }},
    // The move sets a speed-mode pace, hundreds of ticks a second.
    {"DoubleClick", [](ViewerSession& s) { s.MoveTo(200, 200); },
     [](ViewerSession& s) { s.DoubleClick(); }},
    // At the starting pace the loop reads events only every quarter second; the presses' own
    // times decide, so two presses 300 ms apart are still a double-click. The pointer rests on the
    // sunken edge, where a move reaches no handler and so leaves the starting pace alone.
    {"DoubleClickAtTheStartingPaceWithPresses300msApart", [](ViewerSession& s) { s.MoveTo(1, 1); },
     [](ViewerSession& s) { s.DoubleClick(std::chrono::milliseconds(300)); }},
    {"CloseRequest", nullptr,
     [](ViewerSession& s) { ASSERT_TRUE(SendCloseRequest(s.display(), s.window())); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, QuitTest, ::testing::ValuesIn(kQuitCases),
                         [](const auto& test) { return std::string(test.param.name); });

// SIGTERM keeps its default action: the viewer has nothing to save or undo, so it ends at once,
// and the X server takes its window away with its connection.
using SignalTest = ViewerTest;

TEST_F(SignalTest, TermEndsItAtOnceLeavingNothingBehind) {
  ViewerSession& s = session();
  // Nothing to leave behind in the first place: the viewer runs alone.
  ASSERT_EQ(s.viewer().OtherProcesses(), std::vector<pid_t>{}) << "the viewer started processes";
  const double sent = s.Now();
  const double starved = s.Starved();
  s.Signal(SIGTERM);
  const Watched ending = s.WatchUntilExit();
  ASSERT_TRUE(ending.met) << "still running " << kPatience << " s after SIGTERM";
  EXPECT_LT(s.Now() - sent - (s.Starved() - starved), kQuitTime);
  const auto status = s.WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited) << "handled SIGTERM and ended with " << status->Describe();
  EXPECT_EQ(status->code, SIGTERM) << status->Describe();
  EXPECT_LE(ending.samples.back().shows - ending.samples.front().shows, kTicksAfterTheEnd)
      << "ticks ran on after SIGTERM:" << Describe(ending.samples);
  EXPECT_FALSE(s.viewer().LeftProcessesBehind()) << "a process of the viewer's outlived it";

  auto windows_gone = [&s](const std::vector<Sample>&) {
    return ViewableTopLevels(s.display()).empty();
  };
  EXPECT_TRUE(s.WatchUntil(windows_gone).met) << "a window of the viewer's stayed on the screen";
}

struct NoDisplayCase {
  const char* name;
  bool runtime_dir;  // a private XDG_RUNTIME_DIR, as a login session has, or none at all
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) {
  *out << c.name;
}

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, FailsAtOnceWithOneLineOnStderr) {
  EnvChanges env{{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"XDG_RUNTIME_DIR", std::nullopt}};
  std::string runtime_dir =
      (std::filesystem::temp_directory_path() / "orvinade-e2e-runtime-XXXXXX").string();
  if (GetParam().runtime_dir) {
    ASSERT_NE(mkdtemp(runtime_dir.data()), nullptr);
    env["XDG_RUNTIME_DIR"] = runtime_dir;
  }
  std::string err;
  std::optional<ExitStatus> status;
  {
    ChildProcess viewer({.argv = {ViewerProgram()}, .env = env, .capture_stderr = true});
    status = viewer.WaitFor(std::chrono::seconds(static_cast<int>(kPatience)));
    err = viewer.Stderr();
  }
  if (GetParam().runtime_dir) rmdir(runtime_dir.c_str());

  ASSERT_TRUE(status.has_value()) << "still running without a display";
  EXPECT_TRUE(status->exited && status->code != 0) << status->Describe();
  EXPECT_GT(err.size(), std::string("orvinade: \n").size()) << "no reason given";
  ExpectOneReportLine(err);
}

const NoDisplayCase kNoDisplayCases[] = {
    {"NorARuntimeDir", false},
    {"InALoginSession", true},
};

INSTANTIATE_TEST_SUITE_P(Environments, NoDisplayTest, ::testing::ValuesIn(kNoDisplayCases),
                         [](const auto& test) { return std::string(test.param.name); });

using FloodTest = ViewerTest;

// Clicks this far apart in time and place never make a double-click.
constexpr double kClickSpacing = 0.7;
constexpr int kClickDistance = 100;
constexpr int kFloodCharacters = 2500;
constexpr int kFloodClicks = 6;
// A round of input that uses everything the flood will use, so that first-use allocations are in
// the baseline.
constexpr int kWarmUpCharacters = 200;
constexpr int kWarmUpClicks = 2;
// How far the resident size may grow over the flood: the allocator's own slack, not a queue or a
// copy per event.
constexpr long kGrowthKiB = 2048;

// Random keys, moves and clicks over the picture, clicks spaced so that none is a double-click.
class Flood {
 public:
  explicit Flood(ViewerSession& session) : s_(session), window_(std::to_string(session.window())) {}

  // Floods until `characters` characters and `clicks` clicks have gone out, or `timeout` passes.
  void Run(int characters, int clicks, double timeout) {
    const double end = s_.Now() + timeout;
    const int characters_goal = characters_ + characters;
    const int clicks_goal = clicks_ + clicks;
    while ((characters_ < characters_goal || clicks_ < clicks_goal) && s_.Now() < end) {
      Batch();
      if (s_.Now() - last_click_ >= kClickSpacing && Pick(0, 1) == 0) ClickFarAway();
      if (s_.Current().frame < 0) ++unrecognised_;
      if (!s_.viewer().Running()) return;
    }
  }

  // Starts a forward run and sees it go: a run can only show after a pump that came after the
  // key, and that pump handled everything sent before it.
  bool Drain() {
    s_.Key("plus");
    // The first change may be drawn before the key, the second before its pump; the third is
    // drawn after a pump that came after the key.
    return s_.WatchForChanges(3).met;
  }

  int characters() const { return characters_; }
  int moves() const { return moves_; }
  int clicks() const { return clicks_; }
  int unrecognised() const { return unrecognised_; }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  void Batch() {
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789+-/* ";
    std::vector<std::string> batch;
    for (int i = Pick(2, 5); i > 0; --i) {
      // A leading letter keeps xdotool from reading the text as an option.
      std::string text(1, alphabet[static_cast<std::size_t>(Pick(0, 25))]);
      for (int n = Pick(15, 40); n > 0; --n) {
        text += alphabet[static_cast<std::size_t>(Pick(0, static_cast<int>(alphabet.size()) - 1))];
      }
      characters_ += static_cast<int>(text.size());
      batch.insert(batch.end(), {"type", "--delay", "1", text});
      for (int m = Pick(1, 3); m > 0; --m) {
        batch.insert(batch.end(), {"mousemove", "--window", window_, std::to_string(Pick(2, 509)),
                                   std::to_string(Pick(2, 381))});
        ++moves_;
      }
    }
    s_.Xdotool(batch);
  }

  void ClickFarAway() {
    int x = 0, y = 0;
    do {
      x = Pick(2, 509);
      y = Pick(2, 381);
    } while (std::hypot(x - click_x_, y - click_y_) < kClickDistance);
    s_.MoveTo(x, y);
    s_.Click();
    ++moves_;
    ++clicks_;
    last_click_ = s_.Now();
    click_x_ = x;
    click_y_ = y;
  }

  ViewerSession& s_;
  const std::string window_;
  std::mt19937 random_{20240617};
  int characters_ = 0, moves_ = 0, clicks_ = 0, unrecognised_ = 0;
  double last_click_ = -kClickSpacing;
  int click_x_ = -kClickDistance, click_y_ = -kClickDistance;
};

TEST_F(FloodTest, RandomInputLeavesItRunningAndNoBigger) {
  ViewerSession& s = session();
  Flood flood(s);
  flood.Run(kWarmUpCharacters, kWarmUpClicks, 2 * kPatience);
  ASSERT_TRUE(s.viewer().Running()) << "ended during the warm-up";
  ASSERT_TRUE(flood.Drain()) << "not running after the warm-up";
  const auto before = s.viewer().ResidentKiB();
  ASSERT_TRUE(before.has_value());

  flood.Run(kFloodCharacters, kFloodClicks, 3 * kPatience);
  ASSERT_TRUE(s.viewer().Running()) << "ended during the flood";
  RecordProperty("characters", flood.characters());
  RecordProperty("moves", flood.moves());
  RecordProperty("clicks", flood.clicks());
  ASSERT_GE(flood.characters(), kWarmUpCharacters + kFloodCharacters)
      << "the flood itself fell short";
  EXPECT_EQ(flood.unrecognised(), 0) << "captures during the flood that showed no frame";

  ASSERT_TRUE(flood.Drain()) << "not running after the flood";
  const Sample now = s.Current();
  EXPECT_GE(now.frame, 0) << "no frame on screen; nearest is " << now.distance << " away";
  const auto after = s.viewer().ResidentKiB();
  ASSERT_TRUE(after.has_value());
  RecordProperty("resident_kib_before", std::to_string(*before));
  RecordProperty("resident_kib_after", std::to_string(*after));
  // Under AddressSanitizer the resident size is mostly the sanitizer's: its quarantine keeps up
  // to 256 MiB of freed blocks mapped to catch late uses, so the growth is measured only on a
  // plain build, where it is the viewer's own.
  if (!ViewerSanitized()) {
    EXPECT_LE(*after, *before + kGrowthKiB)
        << "resident size grew from " << *before << " KiB to " << *after << " KiB";
  }

  // And it still answers.
  s.Key("Escape");
  const Watched ending = s.WatchUntilExit();
  ASSERT_TRUE(ending.met) << "Esc after the flood did not end it";
  const auto status = s.WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
}

}  // namespace
}  // namespace orvinade::e2e
