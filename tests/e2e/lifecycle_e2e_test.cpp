// How a run ends, how it fails without a display, and that a long burst of random input leaves
// it running, showing frames, and no bigger than before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "viewer_fixture.hpp"

namespace orvinade::e2e {
namespace {

struct QuitCase {
  const char* name;
  std::function<void(ViewerSession&)> prepare;
  std::function<void(ViewerSession&)> quit;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
  *out << c.name;
}

class QuitTest : public ViewerTestWithParam<QuitCase> {};

TEST_P(QuitTest, EndsPromptlyWithStatusZero) {
  if (GetParam().prepare) GetParam().prepare(session());
  ASSERT_TRUE(session().viewer().Running()) << session().Diagnostics();
  const auto start = std::chrono::steady_clock::now();
  GetParam().quit(session());
  const auto status = session().WaitForExit(std::chrono::seconds(2));
  ASSERT_TRUE(status.has_value()) << "still running two seconds later";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

const QuitCase kQuitCases[] = {
    {"EscWhileRunning", nullptr, [](ViewerSession& s) { s.Key("Escape"); }},
    {"EscWhileStandingInJogMode",
     [](ViewerSession& s) {
       s.MoveTo(200, 200);
       Pause(0.2);
       s.Click();
       Pause(0.7);
       s.MoveTo(200, 240);
       Pause(0.3);
     },
     [](ViewerSession& s) { s.Key("Escape"); }},
    {"DoubleClick",
     [](ViewerSession& s) {
       s.MoveTo(200, 200);
       Pause(0.3);
     },
     [](ViewerSession& s) { s.DoubleClick(); }},
    // At the starting pace the loop reads events every quarter second; the presses' own times
    // decide, so two presses 300 ms apart are still a double-click.
    {"DoubleClickWithPresses300msApart",
     [](ViewerSession& s) {
       s.MoveTo(200, 200);
       Pause(0.3);
     },
     [](ViewerSession& s) {
       s.Xdotool({"click", "--repeat", "2", "--delay", "300", "1"});
     }},
    {"CloseRequest", nullptr,
     [](ViewerSession& s) { ASSERT_TRUE(SendCloseRequest(s.display(), s.window())); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, QuitTest, ::testing::ValuesIn(kQuitCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    status = viewer.WaitFor(std::chrono::seconds(5));
    err = viewer.Stderr();
  }
  if (GetParam().runtime_dir) rmdir(runtime_dir.c_str());

  ASSERT_TRUE(status.has_value()) << "still running without a display";
  EXPECT_TRUE(status->exited && status->code != 0) << status->Describe();
  EXPECT_EQ(err.rfind("orvinade: ", 0), 0u) << err;
  EXPECT_GT(err.size(), std::string("orvinade: \n").size()) << "no reason given";
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n') << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line:\n" << err;
}

const NoDisplayCase kNoDisplayCases[] = {
    {"NorARuntimeDir", false},
    {"InALoginSession", true},
};

INSTANTIATE_TEST_SUITE_P(Environments, NoDisplayTest, ::testing::ValuesIn(kNoDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

using FloodTest = ViewerTest;

// Clicks this far apart in time and place never make a double-click.
constexpr double kClickSpacing = 0.7;
constexpr int kClickDistance = 100;
constexpr int kFloodCharacters = 2500;

TEST_F(FloodTest, RandomInputLeavesItRunningAndNoBigger) {
  ViewerSession& s = session();
  std::mt19937 random(20240617);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789+-/* ";
  const std::string w = std::to_string(s.window());
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

  // Everything the flood will use, once, so that first-use allocations are in the baseline.
  s.Type("ab+-/* 1");
  s.MoveTo(300, 200);
  s.Click();
  Pause(kClickSpacing);
  s.MoveTo(100, 300);
  s.Click();
  Pause(1.5);
  const auto before = s.viewer().ResidentKiB();
  ASSERT_TRUE(before.has_value());

  int characters = 0, moves = 0, clicks = 0, unrecognised = 0;
  double last_click = s.Now();
  int click_x = 100, click_y = 300;
  // Nine seconds, and longer on a slow machine until the flood has its thousands of characters.
  const double start = s.Now();
  auto flooding = [&] {
    const double spent = s.Now() - start;
    return spent < 9.0 || (characters < kFloodCharacters && spent < 30.0);
  };
  while (flooding()) {
    std::vector<std::string> batch;
    for (int i = pick(2, 5); i > 0; --i) {
      // A leading letter keeps xdotool from reading the text as an option.
      std::string text(1, alphabet[static_cast<std::size_t>(pick(0, 25))]);
      for (int n = pick(15, 40); n > 0; --n) {
        text += alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
      }
      characters += static_cast<int>(text.size());
      batch.insert(batch.end(), {"type", "--delay", "1", text});
      for (int m = pick(1, 3); m > 0; --m) {
        batch.insert(batch.end(), {"mousemove", "--window", w, std::to_string(pick(2, 509)),
                                   std::to_string(pick(2, 381))});
        ++moves;
      }
    }
    s.Xdotool(batch);
    if (s.Now() - last_click >= kClickSpacing && pick(0, 1) == 0) {
      int x = 0, y = 0;
      do {
        x = pick(2, 509);
        y = pick(2, 381);
      } while (std::hypot(x - click_x, y - click_y) < kClickDistance);
      s.MoveTo(x, y);
      s.Click();
      ++moves;
      ++clicks;
      last_click = s.Now();
      click_x = x;
      click_y = y;
    }
    if (s.Current().frame < 0) ++unrecognised;
    ASSERT_TRUE(s.viewer().Running()) << "ended during the flood";
  }
  RecordProperty("characters", characters);
  RecordProperty("moves", moves);
  RecordProperty("clicks", clicks);
  ASSERT_GE(characters, kFloodCharacters) << "the flood itself fell short";
  EXPECT_EQ(unrecognised, 0) << "captures during the flood that showed no frame";

  Pause(1.5);
  ASSERT_TRUE(s.viewer().Running()) << "ended after the flood";
  const Sample now = s.Current();
  EXPECT_GE(now.frame, 0) << "no frame on screen; nearest is " << now.distance << " away";
  const auto after = s.viewer().ResidentKiB();
  ASSERT_TRUE(after.has_value());
  RecordProperty("resident_kib_before", std::to_string(*before));
  RecordProperty("resident_kib_after", std::to_string(*after));
  EXPECT_LE(*after, *before + 2048)
      << "resident size grew from " << *before << " KiB to " << *after << " KiB";

  // And it still answers.
  s.Key("Escape");
  const auto status = s.WaitForExit(std::chrono::seconds(2));
  ASSERT_TRUE(status.has_value()) << "Esc after the flood did not end it";
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
}

}  // namespace
}  // namespace orvinade::e2e
