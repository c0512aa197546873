// The viewer run in-process on the scripted device, with picture files in a fresh directory.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/halts.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_device.h"
#include "picture/cell.h"
#include "tests/support/case_names.h"
#include "tests/support/decoding_table.h"
#include "tests/support/files.h"
#include "tests/support/report_form.h"
#include "tests/support/scoped_attach.h"
#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using zktest::WriteFile;

// Glyph and attribute that a cell code must show, written from the decoding table: the code
// ranges with their glyph and pattern number, colour = code - 20 * pattern modulo 256, shown
// blinking in its low four bits when it exceeds 15.
struct ShownCell {
  std::uint8_t glyph;
  std::uint8_t attr;
};

// What the screen shows for a code; code 0 leaves the blank of the cleared window (colour 7).
ShownCell Expected(std::uint8_t code) {
  if (code == 0) return {' ', 0x07};
  const zktest::CodeRange* range = zktest::RangeOf(code);
  if (range == nullptr) {
    ADD_FAILURE() << "code outside the table: " << int{code};
    return {0, 0};
  }
  const auto colour = static_cast<std::uint8_t>(zktest::ColourOf(*range, code));
  const auto blink = static_cast<std::uint8_t>(colour > 15 ? 0x80 : 0x00);
  return {range->glyph, static_cast<std::uint8_t>((colour & 0x0F) | blink)};
}

// A few table entries checked by hand, so that the table itself is not taken on trust.
TEST(ViewerDecodingTable, KnownCodes) {
  struct Case {
    std::uint8_t code;
    std::uint8_t glyph;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {21, 219, 0x01},  {35, 219, 0x0F}, {241, 185, 0x01}, {255, 185, 0x0F}, {235, 204, 0x0F},
      {236, 185, 0x8C}, {36, 176, 0x8C}, {40, 176, 0x00},  {20, 219, 0x00},  {17, 219, 0x8D},
      {1, 219, 0x8D},   {15, 219, 0x8B}, {4, 219, 0x80},   {107, 186, 0x07},
  };
  for (const Case& c : cases) {
    const ShownCell shown = Expected(c.code);
    EXPECT_EQ(shown.glyph, c.glyph) << int{c.code};
    EXPECT_EQ(shown.attr, c.attr) << int{c.code};
  }
}

// A 2000-byte picture whose every cell (c, r) holds `code(c, r)`.
template <typename F>
Bytes Picture25Bytes(F code) {
  Bytes bytes(picture::Picture25::kBytes, 0);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 25; ++r) bytes[picture::Picture25::Offset(c, r)] = code(c, r);
  }
  return bytes;
}

// A picture that marks itself: cell (2, 2) holds `marker`, the rest is empty.
Bytes MarkedPicture(std::uint8_t marker) {
  return Picture25Bytes(
      [marker](int c, int r) -> std::uint8_t { return (c == 2 && r == 2) ? marker : 0; });
}

std::string Utf8Row(int row) {
  return console::Cp437ToUtf8(console::RowText(console::Screen(), row));
}

// Trailing blanks of a screen row removed.
std::string RowTrimmed(int row) {
  std::string text = Utf8Row(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary_.Enter();
    SetCommandLine({});
  }

  // The program's parameters (without the program name); false when --file lacks its path.
  bool SetCommandLine(const std::vector<std::string>& parameters) {
    arguments_ = {"Zellzeig"};
    arguments_.insert(arguments_.end(), parameters.begin(), parameters.end());
    argv_.clear();
    for (const std::string& argument : arguments_) argv_.push_back(argument.c_str());
    return viewer::SetCommandLine(static_cast<int>(argv_.size()), argv_.data());
  }

  // Runs the viewer and expects it to end normally.
  void RunToEnd() { ASSERT_NO_THROW(viewer::Run()); }

  // Expects every cell of the screen to be blank in light grey.
  void ExpectBlankScreenFrom(int first_row) {
    for (int r = first_row; r <= 25; ++r) {
      EXPECT_EQ(RowTrimmed(r), "") << "row " << r;
    }
  }

  void ExpectFarewell() {
    EXPECT_EQ(RowTrimmed(1), "Tschüß.");
    const std::string notice = RowTrimmed(2);
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(console::Screen().CursorRow(), 2);
    EXPECT_EQ(console::Screen().CursorColumn(),
              static_cast<int>(console::Utf8ToCp437(notice).size()) + 1);
    ExpectBlankScreenFrom(3);
  }

  // Expects the window, cursor and colour that a finished display leaves.
  void ExpectDisplayStateReset() {
    const console::Model& m = console::Screen();
    EXPECT_EQ(m.WindowLeft(), 1);
    EXPECT_EQ(m.WindowTop(), 1);
    EXPECT_EQ(m.WindowRight(), 80);
    EXPECT_EQ(m.WindowBottom(), 25);
    EXPECT_EQ(m.CursorColumn(), 1);
    EXPECT_EQ(m.CursorRow(), 1);
    EXPECT_EQ(m.Attribute(), 0x07);
  }

  zktest::TemporaryDirectory temporary_;
  console::ScriptedDevice device_;
  zktest::ScopedAttach attached_{device_};
  std::vector<std::string> arguments_;
  std::vector<const char*> argv_;
};

TEST_F(ViewerTest, PromptShowsBannerSyntaxAndQuestion) {
  EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
  EXPECT_NE(RowTrimmed(1).find("Zellzeig " ZK_VERSION), std::string::npos);
  EXPECT_EQ(RowTrimmed(2), "");
  EXPECT_EQ(RowTrimmed(3), "  Kommando-Zeilen-Syntax: Zellzeig [SourceFile]");
  EXPECT_EQ(RowTrimmed(4),
            "   [SourceFile] = Datei, die angezeigt werden soll (keine Erweiterung angeben)");
  EXPECT_EQ(Utf8Row(5).substr(0, std::string("■ Welche Datei soll geladen werden ? ").size()),
            "■ Welche Datei soll geladen werden ? ");
  EXPECT_EQ(static_cast<std::uint8_t>(console::RowText(console::Screen(), 5)[0]), 254);
  EXPECT_EQ(console::Screen().CursorRow(), 5);
  EXPECT_EQ(console::Screen().CursorColumn(), 38);
}

TEST_F(ViewerTest, PromptedNameIsShownThenFarewell) {
  WriteFile("BILD.ZKR", MarkedPicture(21));
  device_.Text("BILD\r");
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 21);
  ExpectFarewell();
  EXPECT_EQ(device_.StepsLeft(), 1u) << "the key that ends the display stays unread";
}

TEST_F(ViewerTest, PromptedPictureWaitsForKey) {
  WriteFile("BILD.ZKR", MarkedPicture(21));
  device_.Text("BILD\r");
  EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
  EXPECT_EQ(RowTrimmed(2), " \xE2\x96\x88");  // the full block at (2, 2), drawn by now
  EXPECT_EQ(RowTrimmed(1), "") << "the banner is gone";
  ExpectBlankScreenFrom(3);
}

TEST_F(ViewerTest, EnterAloneSaysFarewellWithoutWaiting) {
  device_.Text("\r");
  RunToEnd();
  ExpectFarewell();
  EXPECT_EQ(device_.StepsLeft(), 0u);
}

TEST_F(ViewerTest, ParameterRunEndsOnBlankScreen) {
  WriteFile("BILD.ZKR", MarkedPicture(21));
  SetCommandLine({"BILD"});
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 21);
  ExpectBlankScreenFrom(1);
  EXPECT_EQ(console::Screen().CursorColumn(), 1);
  EXPECT_EQ(console::Screen().CursorRow(), 1);
  EXPECT_EQ(device_.StepsLeft(), 1u);
}

TEST_F(ViewerTest, ParameterPictureWaitsForKey) {
  WriteFile("BILD.ZKR", MarkedPicture(21));
  SetCommandLine({"BILD"});
  EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
}

const char* const kMissingSecondLine = "Drücken Sie eine beliebige Taste, um fortzufahren.";

std::string MissingFirstLine(const std::string& name) {
  return "Datei " + name + ".ZKR nicht auffindbar. Vorgang abgebrochen.";
}

TEST_F(ViewerTest, MissingFileMessageWaitsForKey) {
  console::SetTextColour(14);
  EXPECT_THROW(viewer::ShowPicture("FEHLT"), console::ScriptExhausted);
  EXPECT_EQ(RowTrimmed(1), MissingFirstLine("FEHLT"));
  EXPECT_EQ(RowTrimmed(2), kMissingSecondLine);
  ExpectBlankScreenFrom(3);
  EXPECT_EQ(console::Screen().At(1, 1).attr, 0x07);
  EXPECT_EQ(console::Screen().At(1, 2).attr, 0x07);
  EXPECT_EQ(console::Screen().CursorColumn(), 1);
  EXPECT_EQ(console::Screen().CursorRow(), 3);
}

TEST_F(ViewerTest, MissingFileKeepsWindowAndLeavesKeyUnread) {
  console::SetWindow(1, 1, 80, 25);
  console::MoveCursor(5, 10);
  device_.Keys("x");
  viewer::ShowPicture("FEHLT");
  EXPECT_EQ(RowTrimmed(10), "    " + MissingFirstLine("FEHLT"));
  EXPECT_EQ(RowTrimmed(11), kMissingSecondLine);
  EXPECT_EQ(console::Screen().CursorRow(), 12);
  EXPECT_EQ(console::Screen().CursorColumn(), 1);
  EXPECT_EQ(console::Screen().Attribute(), 0x07);
  EXPECT_EQ(device_.StepsLeft(), 1u);
}

TEST_F(ViewerTest, OneKeyDismissesMissingFileAndEndsRun) {
  SetCommandLine({"FEHLT"});
  device_.Keys("x");
  RunToEnd();
  ExpectBlankScreenFrom(1);
  EXPECT_EQ(device_.StepsLeft(), 1u) << "one key serves both waits and stays unread";
}

TEST_F(ViewerTest, MissingFileStillEmptiesGrid) {
  WriteFile("BILD.ZKR", MarkedPicture(21));
  viewer::ShowPicture("BILD");
  ASSERT_EQ(viewer::DisplayGrid().At(2, 2), 21);
  device_.Keys("x");
  viewer::ShowPicture("FEHLT");
  for (std::uint8_t code : viewer::DisplayGrid().bytes) ASSERT_EQ(code, 0);
}

TEST_F(ViewerTest, LongParameterIsNamedUpTo255Characters) {
  const std::string name(300, 'A');
  SetCommandLine({name});
  EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
  std::string message;
  for (int r = 1; r <= 5; ++r) message += Utf8Row(r);
  EXPECT_EQ(message.rfind(MissingFirstLine(std::string(255, 'A')), 0), 0u);
}

// Names are passed on unchanged; ".ZKR" is appended to each.
struct NameCase {
  const char* name;
  const char* file;  // the file that must be read
  friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class ViewerNameTest : public ViewerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ViewerNameTest, ParameterNameGetsExtension) {
  const NameCase& c = GetParam();
  fs::create_directories("sub");
  WriteFile(fs::u8path(c.file), MarkedPicture(107));
  SetCommandLine({c.name});
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 107);
}

TEST_P(ViewerNameTest, MissingMessageNamesNameAsGiven) {
  const NameCase& c = GetParam();
  fs::create_directories("sub");
  WriteFile("BILD.ZKR", MarkedPicture(107));  // a lookalike that must not be taken
  EXPECT_THROW(viewer::ShowPicture(console::Utf8ToCp437(c.name)), console::ScriptExhausted);
  EXPECT_EQ(RowTrimmed(1), MissingFirstLine(c.name));
}

INSTANTIATE_TEST_SUITE_P(Names, ViewerNameTest,
                         ::testing::Values(NameCase{"sub/BILD", "sub/BILD.ZKR"},
                                           NameCase{"BILD.ZKR", "BILD.ZKR.ZKR"},
                                           NameCase{"LANGERBILDNAME", "LANGERBILDNAME.ZKR"},
                                           NameCase{"bild", "bild.ZKR"},
                                           NameCase{"Bäume", "Bäume.ZKR"}),
                         zktest::PrintedName());

// A parameter with characters that code page 437 cannot hold names no other file: each such
// character becomes "?", and the missing-file message with its key wait follows.
TEST_F(ViewerTest, ParameterWithoutCodePage437FormIsReportedMissing) {
  WriteFile("bild.ZKR", MarkedPicture(107));  // what dropping the characters would open
  const struct {
    const char* parameter;
    const char* shown;
  } cases[] = {{"bild\u20ac", "bild?"}, {"b\xe4r", "b?r"}, {"\u56fe", "?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    console::Attach(&device_, 25);
    SetCommandLine({c.parameter});
    EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
    EXPECT_EQ(RowTrimmed(1), MissingFirstLine(c.shown));
    EXPECT_EQ(RowTrimmed(2), kMissingSecondLine);
  }
}

TEST_F(ViewerTest, PromptedNameWithUmlautIsFound) {
  WriteFile(fs::u8path("Bäume.ZKR"), MarkedPicture(107));
  device_.Text("Bäume\r");
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 107);
}

TEST_F(ViewerTest, OnlyFirstParameterCounts) {
  WriteFile("EINS.ZKR", MarkedPicture(21));
  WriteFile("ZWEI.ZKR", MarkedPicture(255));
  SetCommandLine({"EINS", "ZWEI"});
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 21);
  ExpectBlankScreenFrom(1);
}

// Files shorter than one picture end the run with error 100, on a cleared screen.
class ViewerShortFileTest : public ViewerTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ViewerShortFileTest, EndsWithReport100) {
  WriteFile("KURZ.ZKR", Bytes(GetParam(), 21));
  device_.Text("KURZ\r");
  device_.Keys("x");
  try {
    viewer::Run();
    FAIL() << "a short file must end the run";
  } catch (const console::IoHalt& halt) {
    EXPECT_EQ(halt.number, 100);
    EXPECT_TRUE(zktest::IsRuntimeErrorReport(halt.report, 100)) << halt.report;
  }
  ExpectBlankScreenFrom(1);
  EXPECT_EQ(device_.StepsLeft(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerShortFileTest, ::testing::Values(0u, 1u, 1999u),
                         [](const ::testing::TestParamInfo<std::size_t>& param_info) {
                           return "Bytes" + std::to_string(param_info.param);
                         });

// Every code in the canvas, and codes in the cells that are never drawn.
TEST_F(ViewerTest, AllCodesShowTheirGlyphAndColour) {
  int index = 0;
  picture::Picture25 codes{};
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 25; ++r) {
      const bool canvas = c <= 79 && r >= 2 && r <= 24;
      codes.At(c, r) = canvas ? static_cast<std::uint8_t>(index++ % 256)
                              : static_cast<std::uint8_t>((c + r) % 255 + 1);
    }
  }
  ASSERT_GE(index, 256);
  WriteFile("ALLE.ZKR", Picture25Bytes([&codes](int c, int r) { return codes.At(c, r); }));
  console::SetTextColour(14);
  viewer::ShowPicture("ALLE");
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 25; ++r) {
      const bool canvas = c <= 79 && r >= 2 && r <= 24;
      const ShownCell want = canvas ? Expected(codes.At(c, r)) : ShownCell{' ', 0x07};
      const console::Cell& got = console::Screen().At(c, r);
      ASSERT_EQ(got.ch, want.glyph) << "cell " << c << "," << r << " code " << int{codes.At(c, r)};
      ASSERT_EQ(got.attr, want.attr) << "cell " << c << "," << r << " code " << int{codes.At(c, r)};
    }
  }
  ExpectDisplayStateReset();
}

// A 50-row picture: its first 40 columns, each split into two screen columns.
TEST_F(ViewerTest, FiftyRowPictureShowsSplit) {
  auto code50 = [](int c, int r) { return static_cast<std::uint8_t>((c * 7 + r * 3) % 255 + 1); };
  Bytes bytes(picture::Picture50::kBytes, 0);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 50; ++r) bytes[picture::Picture50::Offset(c, r)] = code50(c, r);
  }
  WriteFile("GROSS.ZKR", bytes);
  viewer::ShowPicture("GROSS");
  for (int sc = 1; sc <= 80; ++sc) {
    for (int sr = 1; sr <= 25; ++sr) {
      ShownCell want{' ', 0x07};
      if (sc <= 79 && sr >= 2 && sr <= 24) {
        const int k = (sc + 1) / 2;
        want = Expected(sc % 2 == 1 ? code50(k, sr) : code50(k, sr + 25));
      }
      const console::Cell& got = console::Screen().At(sc, sr);
      ASSERT_EQ(got.ch, want.glyph) << "screen " << sc << "," << sr;
      ASSERT_EQ(got.attr, want.attr) << "screen " << sc << "," << sr;
    }
  }
}

TEST_F(ViewerTest, TallScreenKeepsItsModeAndUsesTopRows) {
  console::Attach(&device_, 50);
  console::MoveCursor(1, 40);
  console::WriteText("Unten");
  WriteFile("BILD.ZKR", MarkedPicture(21));
  viewer::ShowPicture("BILD");
  EXPECT_EQ(console::Screen().Rows(), 50);
  EXPECT_EQ(console::Screen().At(2, 2).ch, 219);
  for (int r = 25; r <= 50; ++r) EXPECT_EQ(RowTrimmed(r), "") << "row " << r;
  ExpectDisplayStateReset();
}

TEST_F(ViewerTest, LongerFileShowsFirst2000Bytes) {
  Bytes bytes = MarkedPicture(35);
  bytes.resize(2500, 255);
  WriteFile("LANG.ZKR", bytes);
  viewer::ShowPicture("LANG");
  EXPECT_EQ(viewer::DisplayGrid().bytes, [] {
    picture::Picture25 want{};
    want.At(2, 2) = 35;
    return want.bytes;
  }());
  EXPECT_EQ(console::Screen().At(2, 2).ch, 219);
  EXPECT_EQ(console::Screen().At(2, 2).attr, 0x0F);
}

TEST_F(ViewerTest, DisplayClearsWhatWasOnScreen) {
  console::WriteText("Vorher");
  console::MoveCursor(1, 25);
  console::WriteText("Unten");
  WriteFile("LEER.ZKR", Bytes(2000, 0));
  viewer::ShowPicture("LEER");
  ExpectBlankScreenFrom(1);
  ExpectDisplayStateReset();
}

TEST_F(ViewerTest, EmptyParameterCountsAsNone) {
  SetCommandLine({"", "BILD"});
  WriteFile("BILD.ZKR", MarkedPicture(21));
  device_.Text("\r");
  RunToEnd();
  ExpectFarewell();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 0);
}

// --file PATH takes the picture file by its whole path, as a file manager passes it: no
// extension appended, no cut, the bytes of the name as given, from any directory.
TEST_F(ViewerTest, FileOptionOpensPathAsGiven) {
  const fs::path deep = temporary_.path() / "Meine Bilder" / std::string(120, 'v') / "Ä b";
  fs::create_directories(deep);
  const struct {
    fs::path file;
    std::uint8_t marker;
  } cases[] = {
      {deep / "BERG HAUS.ZKR", 21},  // blanks, an umlaut, a path far beyond 79 characters
      {deep / "klein.zkr", 35},      // the lower-case extension
      {deep / "\u56fe.ZKR", 107},    // a character that code page 437 cannot hold
      {deep / "OHNE", 241},          // no extension at all
  };
  std::size_t keys = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    WriteFile(c.file, MarkedPicture(c.marker));
    console::Attach(&device_, 25);
    ASSERT_TRUE(SetCommandLine({"--file", c.file.string(), "ZWEITES"}));
    device_.Keys("x");
    RunToEnd();
    EXPECT_EQ(viewer::DisplayGrid().At(2, 2), c.marker);
    ExpectBlankScreenFrom(1);  // nothing is written after the picture, as with a name
    EXPECT_EQ(device_.StepsLeft(), ++keys) << "each key stays unread";
  }
}

TEST_F(ViewerTest, FileOptionNamesMissingPathWhole) {
  ASSERT_TRUE(SetCommandLine({"--file", "/kein/Ordner/Bäume.ZKR"}));
  EXPECT_THROW(viewer::Run(), console::ScriptExhausted);
  EXPECT_EQ(RowTrimmed(1), "Datei /kein/Ordner/Bäume.ZKR nicht auffindbar. Vorgang abgebrochen.");
  EXPECT_EQ(RowTrimmed(2), kMissingSecondLine);

  WriteFile("BILD.ZKR", MarkedPicture(21));  // what appending the extension would find
  console::Attach(&device_, 25);
  ASSERT_TRUE(SetCommandLine({"--file", "BILD"}));
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 0);
}

TEST_F(ViewerTest, FileOptionWithoutPathIsRefused) {
  EXPECT_FALSE(SetCommandLine({"--file"}));
  EXPECT_FALSE(SetCommandLine({"--file", ""}));
  // Run on its own (as a fuzzer may) reports the empty path missing and asks for nothing.
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(device_.StepsLeft(), 1u);
}

// Only an exact --file is the option: other spellings stay picture names, as before.
TEST_F(ViewerTest, OtherSpellingsOfFileOptionAreNames) {
  WriteFile("--file=BILD.ZKR", MarkedPicture(21));
  WriteFile("--FILE.ZKR", MarkedPicture(35));
  for (const auto& [name, marker] : {std::pair<std::string, int>{"--file=BILD", 21},
                                     std::pair<std::string, int>{"--FILE", 35}}) {
    console::Attach(&device_, 25);
    ASSERT_TRUE(SetCommandLine({name}));
    device_.Keys("x");
    RunToEnd();
    EXPECT_EQ(viewer::DisplayGrid().At(2, 2), marker) << name;
  }
  // ./--file is the picture --file.ZKR, as ./--help is --help.ZKR.
  WriteFile("--file.ZKR", MarkedPicture(107));
  console::Attach(&device_, 25);
  ASSERT_TRUE(SetCommandLine({"./--file"}));
  device_.Keys("x");
  RunToEnd();
  EXPECT_EQ(viewer::DisplayGrid().At(2, 2), 107);
}

}  // namespace
