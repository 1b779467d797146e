// Outside text on the terminal: every control character and every byte that is not UTF-8 comes
// out escaped; printable text, in ASCII or UTF-8, comes out as it went in.
#include "desktop/outside_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvinade::desktop {
namespace {

TEST(EscapeControls, WritesOutWhatCouldDriveATerminal) {
  using namespace std::string_literals;
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain words: 1 + 2 = 3", "plain words: 1 + 2 = 3"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"\a\b\t\n\v\f\r", "\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d"},
      {"nul \0 and del \x7f"s, "nul \\x00 and del \\x7f"},
      {"Gr\xc3\xbc\xc3\x9f \xe6\xbc\xa2 \xf0\x9f\x98\x80",
       "Gr\xc3\xbc\xc3\x9f \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
      // C1 controls, CSI among them, as UTF-8; the no-break space after them is printable.
      {"\xc2\x9b"
       "2J \xc2\x85 \xc2\xa0",
       "\\xc2\\x9b2J \\xc2\\x85 \xc2\xa0"},
      // Bytes that are not UTF-8: alone, overlong, a surrogate, beyond U+10FFFF, cut short.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"end \xe2\x82", "end \\xe2\\x82"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.in), c.out) << "for " << ::testing::PrintToString(c.in);
  }
}

TEST(EscapeControls, QuotedNamesAreEscapedToo) {
  EXPECT_EQ(Quoted(":0"), "\":0\"");
  EXPECT_EQ(Quoted(":\x1b[2J"), "\":\\x1b[2J\"");
}

}  // namespace
}  // namespace orvinade::desktop
