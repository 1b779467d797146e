// What both toolkits do alike, on a scripted protocol without a display: the holders found by
// name and only their own pictures shown, the start-up ended once at the first pump and before
// any delivery, the phases an observer is told, the run's order, its failures as one line each,
// and a close that ends with the quit action's window request.
#include "desktop/desktop_toolkit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/holder_set.hpp"
#include "desktop/startup_phases.hpp"

namespace orvinade::desktop {
namespace {

// The name lets ScriptedToolkit::Show write down which picture it was given. Tests also use a
// plain Picture as one that no holder carries, so the extra type marks the pictures a holder may
// have.
class NamedPicture final : public Picture {
 public:
  explicit NamedPicture(std::string text) : name(std::move(text)) {}
  const std::string name;
};

TEST(HolderSet, FindsEachHolderByItsNameAndNoOther) {
  HolderSet holders;
  const PictureRef first = std::make_shared<const NamedPicture>("first");
  const PictureRef second = std::make_shared<const NamedPicture>("second");
  holders.Add("Image1", first);
  holders.Add("Image2", second);
  EXPECT_EQ(holders.Carried("Image1"), first);
  EXPECT_EQ(holders.Carried("Image2"), second);
  // Near misses of a name that is there: another number, another case, a trailing space and
  // nothing at all. The lookup has to compare the whole string exactly to refuse all four.
  for (const char* name : {"Image3", "image1", "Image1 ", ""}) {
    SCOPED_TRACE(name);
    try {
      // The result is dropped, since only the throw counts. ADD_FAILURE records the miss without
      // leaving the loop, so the remaining names are still tried.
      holders.Carried(name);
      ADD_FAILURE() << "found a holder";
    } catch (const std::invalid_argument& e) {
      // The name is quoted in the message just as it was asked for, so the blank in "Image1 " can
      // be seen between the quotes.
      EXPECT_EQ(e.what(), "there is no frame holder named \"" + std::string(name) + "\"");
    }
  }
}

TEST(HolderSet, OwnsOnlyThePicturesItsHoldersCarry) {
  HolderSet holders;
  const PictureRef carried = std::make_shared<const NamedPicture>("carried");
  holders.Add("Image1", carried);
  EXPECT_EQ(holders.Own(carried), carried);
  // Alike to the letter is not the same picture.
  for (const PictureRef& other : {PictureRef(std::make_shared<const NamedPicture>("carried")),
                                  PictureRef(std::make_shared<const Picture>()), PictureRef()}) {
    // Three strangers meet the same refusal: a second object with an equal name, a picture of the
    // base type, and an empty reference. The last one shows that null is turned down with the same
    // message as the others.
    try {
      holders.Own(other);
      ADD_FAILURE() << "a picture no holder carries was taken for one";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "cannot show a picture that no frame holder carries");
    }
  }
}

// Form_Activate is the one handler a test can hook. The check before the call matters because
// calling an empty std::function throws std::bad_function_call, which a run would report as its
// own failure.
class SilentEvents final : public FormEvents {
 public:
  std::function<void()> on_activate;
  void Form_Activate() override {
    if (on_activate) on_activate();
  }
  void Picture1_Click() override {}
  void Picture1_DblClick() override {}
  void Picture1_KeyPress(std::int16_t&) override {}
  void Picture1_MouseMove(std::int16_t&, std::int16_t&, float&, float&) override {}
};

// A protocol that only writes down what the base asks of it.
class ScriptedToolkit final : public DesktopToolkit {
 public:
  std::vector<std::string> log;
  // Runs after "make" is logged and before the holders are added, so a throw from it stands for a
  // window that could not be made.
  std::function<void()> on_make;
  // Runs after "deliver" is logged, so a hook that compares the log finds its own delivery as the
  // last entry.
  std::function<void()> on_deliver;

  // Told twice over, because an exit test runs its statement in a child process: the log dies with
  // the child, and only stderr and the exit status reach the parent.
  void WindowRequest() override {
    log.push_back("window request");
    std::fputs("window request\n", stderr);
  }

 private:
  void MakeWindow(HolderSet& holders) override {
    log.push_back("make");
    if (on_make) on_make();
    // Each picture bears the name of its holder, so "show Image1" in the log tells which holder
    // the shown picture came from.
    for (const char* name : {"Image1", "Image2"}) {
      holders.Add(name, std::make_shared<const NamedPicture>(name));
    }
  }
  void Show(const PictureRef& held) override {
    // The cast is to a reference, so a picture of another type would throw std::bad_cast here
    // instead of being logged under a wrong name.
    log.push_back("show " + dynamic_cast<const NamedPicture&>(*held).name);
  }
  void FinishStartup() override { log.push_back("finish"); }
  void WaitForEvents() override { log.push_back("wait"); }
  void ReadEvents() override { log.push_back("read"); }
  void Deliver() override {
    log.push_back("deliver");
    if (on_deliver) on_deliver();
  }

 public:
  using DesktopToolkit::Close;
};

using Log = std::vector<std::string>;

TEST(DesktopToolkit, TheStartUpEndsOnceAtTheFirstPumpBeforeAnyDelivery) {
  ScriptedToolkit toolkit;
  SilentEvents events;
  toolkit.Build(events);
  toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
  toolkit.ShowPicture(toolkit.HolderPicture("Image2"));
  // Building and showing two pictures must leave "finish" out of the log; only the first
  // PumpEvents may add it.
  EXPECT_EQ(toolkit.log, (Log{"make", "show Image1", "show Image2"})) << "the start-up ended early";
  toolkit.PumpEvents();
  toolkit.PumpEvents();
  // The second pump adds "read" and "deliver" alone. No "wait" appears, as a pump takes what is
  // there and does not block for more.
  EXPECT_EQ(toolkit.log, (Log{"make", "show Image1", "show Image2", "finish", "read", "deliver",
                              "read", "deliver"}));
}

TEST(DesktopToolkit, NothingIsShownOrPumpedBeforeTheWindowIsBuiltNorBuiltTwice) {
  ScriptedToolkit toolkit;
  SilentEvents events;
  // No holder exists until Build has called MakeWindow, so this fails as an unknown name and not
  // as a call made too early.
  EXPECT_THROW(toolkit.HolderPicture("Image1"), std::invalid_argument);
  EXPECT_THROW(toolkit.ShowPicture(std::make_shared<const Picture>()), std::logic_error);
  EXPECT_THROW(toolkit.PumpEvents(), std::logic_error);
  toolkit.Build(events);
  EXPECT_THROW(toolkit.Build(events), std::logic_error);
  EXPECT_THROW(toolkit.ShowPicture(std::make_shared<const NamedPicture>("Image1")),
               std::invalid_argument);
  // One "make" and nothing else: the refused calls, the second Build among them, were turned away
  // before they reached the protocol.
  EXPECT_EQ(toolkit.log, Log{"make"});
}

// Keeps the phases as strings of its own, so the names passed in need not outlive the call. The
// end of the start-up is written in brackets to set it apart from a phase name.
class PhaseLog final : public StartupObserver {
 public:
  Log phases;
  void PhaseEnded(const char* phase) override { phases.emplace_back(phase); }
  void StartupEnded() override { phases.emplace_back("(ended)"); }
};

TEST(DesktopToolkit, AnObserverIsToldWhereEachPhaseEndsOnce) {
  PhaseLog observer;
  ObserveStartup(&observer);
  ScriptedToolkit toolkit;
  SilentEvents events;
  toolkit.Build(events);
  // The second round shows and pumps again without adding a phase, which is what proves that each
  // one is told once.
  for (int i = 0; i < 2; ++i) {
    toolkit.ShowPicture(toolkit.HolderPicture("Image1"));
    toolkit.PumpEvents();
  }
  // The observer is a local of this test, so its address is withdrawn before it goes out of scope.
  ObserveStartup(nullptr);
  EXPECT_EQ(observer.phases, (Log{"mapped", "copied", "pumped", "deferred", "(ended)"}));
}

// Runs until the third delivery, then ends with 40 where the protocol was asked for what it
// should have been, in that order, and 41 otherwise.
[[noreturn]] void RunToTheThirdDelivery() {
  ScriptedToolkit toolkit;
  SilentEvents events;
  // The handler writes into the toolkit's own log, which puts the activation and the protocol's
  // calls into one order that can be compared.
  events.on_activate = [&] { toolkit.log.push_back("activate"); };
  int deliveries = 0;
  toolkit.on_deliver = [&] {
    if (++deliveries < 3) return;
    // The activation falls between "make" and "finish", and each round is a "wait" and a
    // "deliver". No "read" is listed, so the run's loop differs from PumpEvents in how it gets its
    // events.
    const Log want{"make", "activate", "finish", "wait",   "deliver",
                   "wait", "deliver",  "wait",   "deliver"};
    // Run does not return, so the hook has to end the process itself. std::_Exit does so without
    // destructors or exit handlers, and the status carries the verdict to the parent.
    std::_Exit(toolkit.log == want ? 40 : 41);
  };
  toolkit.Run(events);
}

TEST(DesktopToolkitRun, BuildsActivatesThenWaitsAndDeliversForEver) {
  // The empty pattern also requires that the run wrote nothing to stderr on the way.
  EXPECT_EXIT(RunToTheThirdDelivery(), ::testing::ExitedWithCode(40), "^$");
}

TEST(DesktopToolkitRun, WhateverEscapesIsOneLineAndStatusOne) {
  // Each case plants one failure through a hook and gives the pattern for all of stderr. A tab in
  // a message comes out as the four characters \x09, which keeps the report on one line.
  // std::bad_alloc has a wording of its own, and a thrown int, having no what(), is an unknown
  // failure.
  const struct {
    const char* name;
    std::function<void(ScriptedToolkit&, SilentEvents&)> arrange;
    const char* line;
  } cases[] = {
      {"the build",
       [](ScriptedToolkit& t, SilentEvents&) {
         t.on_make = [] { throw std::runtime_error("no window\tfor you"); };
       },
       "^orvinade: no window\\\\x09for you\n$"},
      {"the activation",
       [](ScriptedToolkit&, SilentEvents& e) {
         e.on_activate = [] { throw std::runtime_error("the loop broke"); };
       },
       "^orvinade: the loop broke\n$"},
      {"memory",
       [](ScriptedToolkit&, SilentEvents& e) { e.on_activate = [] { throw std::bad_alloc(); }; },
       "^orvinade: out of memory\n$"},
      {"not an exception",
       [](ScriptedToolkit&, SilentEvents& e) { e.on_activate = [] { throw 42; }; },
       "^orvinade: unknown failure\n$"},
      {"a delivery in the run's loop",
       [](ScriptedToolkit& t, SilentEvents&) {
         t.on_deliver = [] { throw std::out_of_range("frame index 24"); };
       },
       "^orvinade: frame index 24\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The toolkit and its events are made inside the statement, so each case starts from a fresh
    // pair in the child and leaves nothing behind in the parent.
    EXPECT_EXIT(
        {
          ScriptedToolkit toolkit;
          SilentEvents events;
          c.arrange(toolkit, events);
          toolkit.Run(events);
        },
        ::testing::ExitedWithCode(1), c.line);
  }
}

TEST(DesktopToolkitRun, ACloseMakesTheWindowRequestAndEndsWithStatusZero) {
  // The close comes from within a delivery, while Run is still on the stack. The pattern allows
  // the request once and no error line beside it.
  EXPECT_EXIT(
      {
        ScriptedToolkit toolkit;
        SilentEvents events;
        toolkit.on_deliver = [&] { toolkit.Close(); };
        toolkit.Run(events);
      },
      ::testing::ExitedWithCode(0), "^window request\n$");
}

}  // namespace
}  // namespace orvinade::desktop
