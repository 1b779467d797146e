// The capture of what a library writes to stderr: the text written meanwhile becomes the caller's,
// nothing of it reaches the real stderr, stderr is itself again afterwards, and a report from
// inside a capture still reaches it.
#include "desktop/stderr_capture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orvinade::desktop {
namespace {

void Write(const std::string& text) {
  ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(StderrCapture, TakesWhatIsWrittenMeanwhileAndPutsStderrBack) {
  // The real stderr of this test is a file, read back at the end.
  std::FILE* real = std::tmpfile();
  ASSERT_NE(real, nullptr);
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(real), STDERR_FILENO);
  std::string captured;
  {
    StderrCapture capture;
    Write("Failed to load plugin: 'x.so'\n");
    std::fprintf(stderr, "No plugins found, falling back on no decorations\n");
    captured = capture.Release();
    Write("after\n");
  }
  Write("later\n");
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(real);
  std::string written;
  for (int c; (c = std::fgetc(real)) != EOF;) written += static_cast<char>(c);
  std::fclose(real);

  EXPECT_EQ(captured,
            "Failed to load plugin: 'x.so'\nNo plugins found, falling back on no decorations\n");
  EXPECT_EQ(written, "after\nlater\n");
}

// A report that ends the process from inside captures, nested ones too, reaches the real stderr.
TEST(StderrCapture, PutBackStderrReachesTheRealOneFromInsideCaptures) {
  std::FILE* real = std::tmpfile();
  ASSERT_NE(real, nullptr);
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(real), STDERR_FILENO);
  std::string outer_text;
  std::string inner_text;
  {
    StderrCapture outer;
    Write("outer\n");
    {
      StderrCapture inner;
      Write("inner\n");
      PutBackStderr();
      Write("report\n");
      inner_text = inner.Release();
    }
    outer_text = outer.Release();
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(real);
  std::string written;
  for (int c; (c = std::fgetc(real)) != EOF;) written += static_cast<char>(c);
  std::fclose(real);

  EXPECT_EQ(written, "report\n");
  EXPECT_EQ(inner_text, "inner\n");
  EXPECT_EQ(outer_text, "outer\n");
}

TEST(StderrCapture, LastLineIsTheLastThatSaysSomething) {
  const struct {
    const char* text;
    const char* last;
  } cases[] = {
      {"", ""},
      {"\n \n", ""},
      {"one line\n", "one line"},
      {"first\nsecond\n\n", "second"},
      {"reason without newline", "reason without newline"},
      {"windows\r\nline ends\r\n", "line ends"},
  };
  for (const auto& c : cases) EXPECT_EQ(LastLine(c.text), c.last) << '"' << c.text << '"';
}

}  // namespace
}  // namespace orvinade::desktop
