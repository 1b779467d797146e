// The rule of what goes to the compositor and when, as scripts of ticks' shows and the
// compositor's answers: "S3" shows picture 3, "D" is a frame asked for, "A0" sends picture 0 at
// once, "F" forgets the frame awaited; ">3" after a step says that picture 3 goes to the
// compositor then, and a step without it sends nothing.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "wayland/frame_pacer.hpp"

namespace orvinade::wayland {
namespace {

std::array<int, 16> pictures{};

using Pacer = FramePacer<const int*>;

int Number(const int* picture) {
  return picture == nullptr ? -1 : static_cast<int>(picture - pictures.data());
}

// What `step` sent, -1 for nothing.
int RunStep(Pacer& pacer, const std::string& step) {
  const int* picture = step.size() > 1 ? &pictures.at(std::stoul(step.substr(1))) : nullptr;
  switch (step.front()) {
    case 'S':
      return pacer.Show(picture) ? Number(picture) : -1;
    case 'D':
      return Number(pacer.Done());
    case 'A':
      pacer.SentAtOnce(picture);
      return -1;
    case 'F':
      pacer.Forget();
      return -1;
  }
  ADD_FAILURE() << "no such step: " << step;
  return -1;
}

struct Script {
  const char* name;
  const char* steps;
};

void PrintTo(const Script& script, std::ostream* out) {
  *out << script.steps;
}

class FramePacerTest : public ::testing::TestWithParam<Script> {};

TEST_P(FramePacerTest, SendsWhatTheScriptSays) {
  Pacer pacer;
  std::istringstream words(GetParam().steps);
  std::string word;
  int n = 0;
  while (words >> word) {
    const std::size_t mark = word.find('>');
    const int expected = mark == std::string::npos ? -1 : std::stoi(word.substr(mark + 1));
    EXPECT_EQ(RunStep(pacer, word.substr(0, mark)), expected) << "step " << n << ": " << word;
    ++n;
  }
}

const Script kScripts[] = {
    {"TheFirstShowGoesAtOnce", "S1>1"},
    {"ShowsWhileAFrameIsAwaitedAreHeldAndTheNewestGoesOnDone", "S1>1 S2 S3 S4 D>4"},
    {"EachFrameAskedForTakesTheNewestSinceTheLast", "S1>1 S2 D>2 S3 S4 D>4 S5 D>5"},
    {"DoneWithTheNewestOnScreenSendsNothingAndTheNextShowGoesAtOnce", "S1>1 D S2>2 S3 D>3"},
    {"TheSamePictureAgainIsNotSentOnDone", "S1>1 S1 S1 D S1>1"},
    {"BackToThePictureOnScreenBeforeTheFrameSendsNothing", "S1>1 S2 S1 D S2>2"},
    {"AStandingModelGoesOncePerFrameAskedFor", "S7>7 S7 S7 D S7>7 S7 D S7>7"},
    {"ASilentCompositorGetsTheNewestOnceItAsksAgain", "S1>1 S2 S3 S4 S5 S6 S7 S8 S9 D>9 S10 D>10"},
    {"APictureSentAtOnceIsOnScreenForTheFrameAwaited", "S1>1 S2 A0 D S3>3"},
    {"APictureSentAtOnceWithNothingAwaitedLeavesTheNextShowAtOnce", "A0 S1>1 S2 D>2"},
    {"AfterAPictureSentAtOnceANewerShowGoesOnDone", "S1>1 A0 S4 D>4"},
    {"AForgottenFrameLetsTheNextShowGoAtOnce", "S1>1 S2 F S3>3 S4 D>4"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, FramePacerTest, ::testing::ValuesIn(kScripts),
                         [](const auto& test) { return std::string(test.param.name); });

// A long run of ticks, the compositor asking for a frame every few of them: never more than one
// picture for each frame asked for, and after each the newest tick's picture is on screen.
TEST(FramePacer, AtMostOnePictureAFrameAndTheNewestAfterEach) {
  Pacer pacer;
  int sent = 0;
  int asked = 0;
  for (int tick = 0; tick < 1000; ++tick) {
    const int* picture = &pictures.at(static_cast<std::size_t>(tick % 13 % 10));
    if (pacer.Show(picture)) ++sent;
    if (tick % 7 == 3) {
      ++asked;
      if (pacer.Done() != nullptr) ++sent;
      EXPECT_EQ(pacer.on_screen(), picture) << "tick " << tick;
    }
    EXPECT_LE(sent, asked + 1) << "tick " << tick;
  }
}

}  // namespace
}  // namespace orvinade::wayland
