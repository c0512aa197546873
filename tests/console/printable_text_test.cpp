// A message line with a name in it stays one line and sends the terminal nothing but text.
#include "console/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableLine, WritesOutControlCharactersAndMalformedBytes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"BILD.ZKR: No such file or directory", "BILD.ZKR: No such file or directory"},
      {"Bild ä ░ \xEF\xBF\xBD.ZKR", "Bild ä ░ \xEF\xBF\xBD.ZKR"},
      {"zwei\nZeilen", "zwei\\nZeilen"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\x1b[31mrot", "\\x1B[31mrot"},
      {"\x7f", "\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"x\xFFy", "x\\xFFy"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"cut \xE2\x96", "cut \\xE2\\x96"},
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const Case& c : cases) EXPECT_EQ(console::PrintableLine(c.text), c.shown) << c.shown;
}

}  // namespace
