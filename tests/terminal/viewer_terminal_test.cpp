// The Zellzeig binary in a pseudo-terminal: pictures, the prompt, messages, the report and the
// key that is left for the shell.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "tests/support/decoding_table.h"
#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/report_form.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

struct Shown {
  char32_t glyph = U' ';
  int colour = 0;  // after the cut to eight bits
};

Shown Expected(int code) {
  if (code == 0) return {};
  const zktest::CodeRange* range = zktest::RangeOf(code);
  if (range == nullptr) return {U'?', 0};
  return {range->unicode, zktest::ColourOf(*range, code)};
}

// Describes the first cell that differs from the expectation; empty when all agree. Blank cells
// are compared by character only.
template <typename F>
std::string FirstMismatch(const Session& session, F expected) {
  for (int r = 1; r <= session.Screen().rows(); ++r) {
    for (int c = 1; c <= session.Screen().columns(); ++c) {
      const Shown want = expected(c, r);
      const zkterm::ScreenCell got = session.Screen().Cell(c, r);
      std::ostringstream where;
      where << "cell " << c << "," << r << ": ";
      if (got.ch != want.glyph) {
        return where.str() + "glyph U+" + std::to_string(static_cast<unsigned>(got.ch)) +
               " instead of U+" + std::to_string(static_cast<unsigned>(want.glyph));
      }
      if (want.glyph == U' ') continue;
      if (got.shown_fg() != zkterm::Vga(want.colour & 15)) return where.str() + "foreground";
      if (got.shown_bg() != zkterm::Vga(0)) return where.str() + "background";
      if (got.blink != (want.colour > 15)) return where.str() + "blink";
    }
  }
  return "";
}

// A file image of `rows`-row columns, cell (c, r) holding code(c, r).
template <typename F>
std::string PictureBytes(int rows, F code) {
  std::string bytes(static_cast<std::size_t>(80 * rows), '\0');
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      bytes[static_cast<std::size_t>((c - 1) * rows + (r - 1))] = static_cast<char>(code(c, r));
    }
  }
  return bytes;
}

bool InCanvas(int c, int r) {
  return c <= 79 && r >= 2 && r <= 24;
}

// Canvas cells numbered column by column from 0; 79 x 23 cells hold every code.
int AllCodes(int c, int r) {
  if (!InCanvas(c, r)) return (c + r) % 255 + 1;  // never drawn
  return ((c - 1) * 23 + (r - 2)) % 256;
}

class ViewerTerminalTest : public ::testing::Test {
 protected:
  zkterm::SessionOptions Options(std::initializer_list<std::string> parameters, int rows = 25) {
    zkterm::SessionOptions options =
        zkterm::TerminalOptions(ZK_VIEWER_BINARY, dir_.path(), 80, rows);
    options.argv.insert(options.argv.end(), parameters);
    return options;
  }

  // Sends one key and expects a normal end that leaves the key for the shell.
  void EndWithKey(Session& session) {
    session.Send("x");
    const auto status = session.WaitExit();
    ASSERT_TRUE(status.has_value()) << "the viewer did not end after the key";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    ASSERT_TRUE(session.Report().has_value());
    EXPECT_EQ(session.Report()->pending_bytes, "x") << "the key stays for the shell";
    EXPECT_TRUE(zktest::SameModes(session.Report()->before, session.Report()->after));
    EXPECT_FALSE(session.Screen().AltScreen());
  }

  TemporaryDirectory dir_;
};

TEST_F(ViewerTerminalTest, AllCodesShowGlyphColourAndBlink) {
  zktest::WriteFile(dir_ / "ALLE.ZKR", PictureBytes(25, AllCodes));
  Session session(Options({"ALLE"}));
  ASSERT_TRUE(session.started()) << session.error();
  const auto expected = [](int c, int r) {
    return InCanvas(c, r) ? Expected(AllCodes(c, r)) : Shown{};
  };
  session.WaitUntil([&] { return FirstMismatch(session, expected).empty(); });
  EXPECT_EQ(FirstMismatch(session, expected), "");
  EXPECT_TRUE(session.Screen().AltScreen());
  EndWithKey(session);
  EXPECT_EQ(session.Screen().ScreenText().find_first_not_of(" \n"), std::string::npos)
      << "with a parameter nothing is written after the picture:\n"
      << session.Screen().ScreenText();
}

// The desktop's terminals open at 80 x 24: the viewer, which never draws on the screen's last
// row, shows the whole picture there at once, with no notice and no request for more rows.
TEST_F(ViewerTerminalTest, WholePictureAtOnceInATerminalOf24Rows) {
  zktest::WriteFile(dir_ / "ALLE.ZKR", PictureBytes(25, AllCodes));
  Session session(Options({"ALLE"}, 24));
  ASSERT_TRUE(session.started()) << session.error();
  const auto expected = [](int c, int r) {
    return InCanvas(c, r) ? Expected(AllCodes(c, r)) : Shown{};
  };
  session.WaitUntil([&] { return FirstMismatch(session, expected).empty(); });
  EXPECT_EQ(FirstMismatch(session, expected), "");
  // Once the viewer has ended, all it wrote is in: no notice and no request among it.
  EndWithKey(session);
  EXPECT_EQ(session.Output().find("zu klein"), std::string::npos);
  EXPECT_EQ(session.Output().find("\x1b[8;"), std::string::npos) << "asked for a size";
}

TEST_F(ViewerTerminalTest, FiftyRowPictureShowsSplit) {
  const auto code50 = [](int c, int r) { return (c * 7 + r * 3) % 255 + 1; };
  zktest::WriteFile(dir_ / "GROSS.ZKR", PictureBytes(50, code50));
  Session session(Options({"GROSS"}));
  ASSERT_TRUE(session.started()) << session.error();
  const auto expected = [&](int c, int r) {
    if (!InCanvas(c, r)) return Shown{};
    const int k = (c + 1) / 2;
    return Expected(c % 2 == 1 ? code50(k, r) : code50(k, r + 25));
  };
  session.WaitUntil([&] { return FirstMismatch(session, expected).empty(); });
  EXPECT_EQ(FirstMismatch(session, expected), "");
  EndWithKey(session);
}

TEST_F(ViewerTerminalTest, TallTerminalUsesTopRowsOnly) {
  const auto code = [](int c, int r) { return InCanvas(c, r) ? 21 : 35; };
  zktest::WriteFile(dir_ / "BILD.ZKR", PictureBytes(25, code));
  Session session(Options({"BILD"}, 30));
  ASSERT_TRUE(session.started()) << session.error();
  const auto expected = [&](int c, int r) {
    return InCanvas(c, r) ? Expected(code(c, r)) : Shown{};
  };
  session.WaitUntil([&] { return FirstMismatch(session, expected).empty(); });
  EXPECT_EQ(FirstMismatch(session, expected), "");
  EndWithKey(session);
}

TEST_F(ViewerTerminalTest, PromptThenPictureThenFarewellOnNormalScreen) {
  zktest::WriteFile(dir_ / "BILD.ZKR",
                    PictureBytes(25, [](int c, int r) { return c == 2 && r == 2 ? 21 : 0; }));
  Session session(Options({}));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.WaitUntil([&] {
    return session.Screen().RowText(5) == "■ Welche Datei soll geladen werden ?" &&
           session.Screen().CursorColumn() == 38 && session.Screen().CursorRow() == 5;
  })) << session.Screen().ScreenText();
  EXPECT_EQ(session.Screen().RowText(3), "  Kommando-Zeilen-Syntax: Zellzeig [SourceFile]");
  session.Send("BILD\r");
  ASSERT_TRUE(session.WaitUntil([&] { return session.Screen().Cell(2, 2).ch == U'█'; }))
      << session.Screen().ScreenText();
  EXPECT_EQ(session.Screen().RowText(5), "") << "the prompt is gone while the picture shows";
  EndWithKey(session);
  EXPECT_TRUE(session.WaitForText(0, "Tschüß.")) << session.Screen().ScreenText();
  // The maker's notice has no line end: the cursor rests behind it on row 2.
  EXPECT_TRUE(session.WaitForText(2, "Zellzeig ")) << session.Screen().ScreenText();
  EXPECT_EQ(session.Screen().CursorRow(), 2);
  EXPECT_EQ(session.Screen().CursorColumn(),
            static_cast<int>(session.Screen().RowText(2).size()) + 1);
}

TEST_F(ViewerTerminalTest, EnterAloneEndsAtOnceWithFarewell) {
  Session session(Options({}));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.WaitForText(5, "Welche Datei")) << session.Screen().ScreenText();
  session.Send("\r");
  const auto status = session.WaitExit();
  ASSERT_TRUE(status.has_value()) << "Enter alone must end the viewer without a key wait";
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(session.Screen().ScreenText().find("Tschüß."), std::string::npos)
      << session.Screen().ScreenText();
  EXPECT_EQ(session.Report()->pending_input, 0);
}

TEST_F(ViewerTerminalTest, MissingFileMessageAndItsSingleKey) {
  Session session(Options({"FEHLT"}));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.WaitForText(1, "Datei FEHLT.ZKR nicht auffindbar. Vorgang abgebrochen."))
      << session.Screen().ScreenText();
  EXPECT_EQ(session.Screen().RowText(2), "Drücken Sie eine beliebige Taste, um fortzufahren.");
  EndWithKey(session);
}

TEST_F(ViewerTerminalTest, ShortFileReportGoesToRedirectedOutput) {
  zktest::WriteFile(dir_ / "KURZ.ZKR", std::string(1999, '\x15'));
  zkterm::SessionOptions options = Options({"KURZ"});
  options.stdout_file = dir_ / "log";
  Session session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 100);
  const auto log = zktest::ReadFile(dir_ / "log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(zktest::IsRuntimeErrorReport(*log, 100)) << *log;
  EXPECT_EQ(session.Output().find("Runtime error"), std::string::npos)
      << "the report belongs on standard output only";
  EXPECT_TRUE(zktest::SameModes(session.Report()->before, session.Report()->after));
}

}  // namespace
