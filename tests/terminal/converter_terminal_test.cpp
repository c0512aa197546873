// The converter's coloured text as `cat` shows it: written straight to a terminal (libvterm),
// it shows every cell of the canvas with its glyph, VGA colours and blink.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/decoding_table.h"
#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

std::string PictureBytes(int rows) {
  std::string bytes(static_cast<std::size_t>(80 * rows), '\0');
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))] =
          static_cast<char>(((c - 1) * rows + r) % 256);
    }
  }
  return bytes;
}

class ConverterText : public ::testing::TestWithParam<int> {};

TEST_P(ConverterText, ShowsEveryCellInATerminal) {
  const int rows = GetParam();
  TemporaryDirectory dir;
  const std::string bytes = PictureBytes(rows);
  zktest::WriteFile(dir / "BILD.ZKR", bytes);
  zkterm::SessionOptions options =
      zkterm::TerminalOptions(ZK_CONVERTER_BINARY, dir.path(), 80, rows + 2);
  options.argv.insert(options.argv.end(), {"-o", "-", "BILD.ZKR"});
  Session session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(session.CursorRow(), rows + 1) << "one line end after each row";
  EXPECT_EQ(session.CursorColumn(), 1);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      const bool canvas = c <= 79 && r >= 2 && r < rows;
      const int code =
          canvas
              ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))])
              : 0;
      const zkterm::ScreenCell got = session.Cell(c, r);
      EXPECT_FALSE(got.bg_default) << "the background is set: " << c << "," << r;
      ASSERT_EQ(got.bg_rgb, zkterm::Vga(0)) << c << "," << r;
      if (code == 0) {
        ASSERT_EQ(got.ch, U' ') << c << "," << r;
        continue;
      }
      const zktest::CodeRange& range = *zktest::RangeOf(code);
      const int colour = zktest::ColourOf(range, code);
      ASSERT_EQ(got.ch, range.unicode) << c << "," << r;
      ASSERT_EQ(got.fg_rgb, zkterm::Vga(colour & 15)) << c << "," << r;
      ASSERT_EQ(got.blink, colour > 15) << c << "," << r;
    }
  }
  for (int c = 1; c <= 80; ++c) {
    EXPECT_TRUE(session.Cell(c, rows + 1).bg_default) << "attributes reset at each line end";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ConverterText, ::testing::Values(25, 50),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return "Rows" + std::to_string(param_info.param);
                         });

}  // namespace
