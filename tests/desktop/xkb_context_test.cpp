// xkbcommon in the viewer's own context: a keymap it cannot compile leaves stderr as it was and
// its complaint ready for the report.
#include "desktop/xkb_context.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace orvinade::desktop {
namespace {

// What the process writes to stderr while `step` runs.
template <typename Step>
std::string StderrDuring(Step step) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
  const int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  close(pipe_fds[1]);
  step();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  return text;
}

TEST(XkbContext, AKeymapThatDoesNotCompileLogsNothingButKeepsTheCause) {
  (void)TakeXkbLogLine();
  XkbKeymapPtr keymap;
  const std::string written = StderrDuring([&] {
    const XkbContextPtr context = NewXkbContext();
    ASSERT_NE(context, nullptr);
    const std::string text = "xkb_keymap { xkb_keycodes { <ESC> = nine; }; };";
    keymap.reset(xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(),
                                            XKB_KEYMAP_FORMAT_TEXT_V1,
                                            XKB_KEYMAP_COMPILE_NO_FLAGS));
  });
  EXPECT_EQ(keymap, nullptr);
  EXPECT_EQ(written, "");
  const std::string cause = TakeXkbLogLine();
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(cause.find('\n'), std::string::npos) << cause;
  EXPECT_EQ(TakeXkbLogLine(), "") << "a line read once is forgotten";
}

}  // namespace
}  // namespace orvinade::desktop
