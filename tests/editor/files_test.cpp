// Saving, loading, importing and redrawing pictures, failed file steps and the rescue file.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "console/halts.h"
#include "editor_session.h"
#include "picture/cell.h"
#include "tests/support/case_names.h"
#include "tests/support/report_form.h"
#include "tests/support/scoped_attach.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

// Paints a few cells, the canvas corners among them, and leaves the mouse on the status line.
void PaintSome(console::ScriptedDevice& device, int bottom) {
  device.Click(1, 2);
  device.Click(79, bottom - 1);
  device.Click(40, 12);
  device.MoveTo(30, 1);
}

void SaveAs(console::ScriptedDevice& device, int bottom, const std::string& typed) {
  device.Click(kSaveColumn, bottom);
  device.Keys(typed);
  device.MoveTo(30, 1);
}

void LoadAs(console::ScriptedDevice& device, int bottom, const std::string& typed) {
  device.Click(kLoadColumn, bottom);
  device.Keys(typed);
  device.MoveTo(30, 1);
}

// What the screen shows for a cell code on the canvas (nothing for 0: the cleared blank).
console::Cell Shown(std::uint8_t code) {
  if (code == 0) return console::Cell{' ', 0x07};
  const picture::DecodedCell cell = picture::DecodeCell(code);
  const auto blink = static_cast<std::uint8_t>(cell.colour > 15 ? 0x80 : 0);
  return console::Cell{cell.glyph, static_cast<std::uint8_t>((cell.colour & 0x0F) | blink)};
}

// Every canvas cell of the screen shows its code in `grid` of `rows` rows.
void ExpectCanvasShows(const Bytes& grid, int grid_rows, int screen_rows) {
  for (int column = 1; column <= 79; ++column) {
    for (int row = 2; row < screen_rows; ++row) {
      const std::uint8_t code = grid[Offset(column, row, grid_rows)];
      ASSERT_EQ(console::Screen().At(column, row), Shown(code)) << column << "," << row;
    }
  }
}

std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

using Saving = EditorFileSession;

class SaveLayout : public EditorFileSession, public ::testing::WithParamInterface<int> {};

TEST_P(SaveLayout, WritesTheWholeGridOfTheLayout) {
  const int rows = GetParam();
  Choose(rows);
  PaintSome(device_, rows);
  SaveAs(device_, rows, "BILD\r");
  EXPECT_EQ(Run(), End::kWaiting);

  const Bytes file = ReadBytes("BILD.ZKR");
  ASSERT_EQ(file.size(), static_cast<std::size_t>(80 * rows));
  Bytes expected(file.size(), 0);
  for (const auto& [column, row] : {std::pair{1, 2}, {79, rows - 1}, {40, 12}}) {
    expected[Offset(column, row, rows)] = 27;
  }
  EXPECT_EQ(file, expected);
  EXPECT_EQ(editor::State.PictureName, "BILD");
  EXPECT_EQ(Text(63, rows, 18), "BILD.ZKR" + Blanks(10));
  EXPECT_EQ(console::Screen().WindowTop(), 1);
  EXPECT_EQ(console::Screen().WindowBottom(), rows);
  EXPECT_TRUE(console::Screen().MouseShown());
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, SaveLayout, ::testing::Values(25, 50), RowsName());

struct NameCase {
  const char* typed;
  const char* name;
  friend void PrintTo(const NameCase& c, std::ostream* out) {
    std::string keys = c.typed;
    if (!keys.empty() && keys.back() == '\r') keys.pop_back();
    *out << "typed " << (keys.empty() ? "nothing" : keys) << " saves " << c.name;
  }
};

class SaveName : public EditorFileSession, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveName, UsesAtMostEightCharacters) {
  Choose(25);
  SaveAs(device_, 25, GetParam().typed);
  EXPECT_EQ(Run(), End::kWaiting);
  const std::string file_name = std::string(GetParam().name) + ".ZKR";
  EXPECT_EQ(editor::State.PictureName, GetParam().name);
  EXPECT_EQ(ReadBytes(file_name).size(), 2000u);
  EXPECT_EQ(Text(63, 25, 18), file_name + Blanks(18 - file_name.size()));
}

INSTANTIATE_TEST_SUITE_P(Names, SaveName,
                         ::testing::Values(NameCase{"\r", "DEFAULT"},
                                           NameCase{"ABCDEFGHIJK\r", "ABCDEFGH"},
                                           NameCase{"ABCDEFGHI\r", "ABCDEFGH"},
                                           NameCase{"ab c\r", "ab c"}, NameCase{"QQ\r", "QQ"}),
                         zktest::PrintedName());

// The typed name is used as it is: a path in it is a path, as on the PC.
TEST_F(Saving, ATypedPathIsAPath) {
  fs::create_directories("in/sub");
  ASSERT_EQ(::chdir("in"), 0);
  Choose(25);
  SaveAs(device_, 25, "sub/X\r");
  SaveAs(device_, 25, "../Y\r");
  const End end = Run();
  ASSERT_EQ(::chdir(directory_.c_str()), 0);
  EXPECT_EQ(end, End::kWaiting);
  EXPECT_EQ(ReadBytes("in/sub/X.ZKR").size(), 2000u);
  EXPECT_EQ(ReadBytes("Y.ZKR").size(), 2000u) << "../Y saves in the directory above";
  EXPECT_EQ(editor::State.PictureName, "../Y");
}

TEST_F(Saving, EchoAndNameAreInThePenColourAfterAPaint) {
  Choose(25);
  device_.Click(kColourColumn, 1, kRight);  // colour 6
  device_.Click(20, 10);
  device_.Click(kSaveColumn, 25);
  device_.Keys("ROT");
  EXPECT_EQ(Run(), End::kWaiting);  // still typing
  EXPECT_EQ(Text(63, 25, 13), "ROT" + Blanks(10));
  for (int column = 63; column <= 65; ++column) EXPECT_EQ(At(column, 25).attr, 0x06);
  EXPECT_EQ(console::Screen().WindowLeft(), 63);
  EXPECT_EQ(console::Screen().WindowRight(), 75);
}

TEST_F(Saving, KeysTypedDuringTheLoopReachTheNameField) {
  Choose(25);
  device_.MoveTo(20, 10);
  Type("VORAB\r");
  device_.MoveTo(30, 1);
  device_.Click(kSaveColumn, 25);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::State.PictureName, "VORAB");
  EXPECT_TRUE(fs::exists("VORAB.ZKR"));
}

TEST_F(Saving, AFailedSaveEndsWithTheReportAndTheRescueKeepsThePicture) {
  Choose(25);
  PaintSome(device_, 25);
  SaveAs(device_, 25, "NODIR/X\r");
  std::optional<console::IoHalt> halt;
  try {
    Run();
  } catch (const console::IoHalt& caught) {
    halt = caught;
  }
  ASSERT_TRUE(halt.has_value());
  EXPECT_EQ(halt->number, 3);
  EXPECT_TRUE(zktest::IsRuntimeErrorReport(halt->report, 3)) << halt->report;

  WriteFile("RETTE001.ZKR", {1, 2, 3});
  EXPECT_EQ(editor::Rescue(), "Zellkram: picture rescued to RETTE002.ZKR");
  EXPECT_EQ(editor::Rescue(), "Zellkram: picture rescued to RETTE003.ZKR");
  EXPECT_EQ(ReadBytes("RETTE001.ZKR"), (Bytes{1, 2, 3}));
  EXPECT_EQ(ReadBytes("RETTE002.ZKR"), GridBytes(editor::State.Picture25));
  EXPECT_EQ(ReadBytes("RETTE003.ZKR"), GridBytes(editor::State.Picture25));
  EXPECT_EQ(
      std::count(editor::State.Picture25.bytes.begin(), editor::State.Picture25.bytes.end(), 27),
      3);
}

using Rescue = EditorFileSession;

TEST_F(Rescue, WritesTheFiftyRowGridInThatLayout) {
  Choose(50);
  PaintSome(device_, 50);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::Rescue(), "Zellkram: picture rescued to RETTE001.ZKR");
  const Bytes file = ReadBytes("RETTE001.ZKR");
  EXPECT_EQ(file, GridBytes(editor::State.Picture50));
  EXPECT_EQ(file[Offset(79, 49, 50)], 27);

  // The rescue file is a picture that the editor loads again.
  console::ScriptedDevice again;
  const zktest::ScopedAttach attached(again);
  again.Keys("1");
  LoadAs(again, 50, "RETTE001\r");
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(GridBytes(editor::State.Picture50), file);
}

class NothingToRescue : public EditorFileSession, public ::testing::WithParamInterface<int> {};

TEST_P(NothingToRescue, BeforeTheLayoutOrWithAnEmptyPicture) {
  const int rows = GetParam();
  Type("x");
  if (rows != 0) Choose(rows);
  if (rows == 50) {
    device_.Click(10, 10);  // painted and erased again
    device_.Click(10, 10, kRight);
  }
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::Rescue(), "");
  EXPECT_TRUE(fs::is_empty(directory_));
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToRescue, ::testing::Values(0, 25, 50), RowsName());

// Restores an environment variable at the end of a test.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// A current directory that cannot take the rescue, then $HOME, $TMPDIR and /tmp in turn; the
// line names the path with its control characters written out.
TEST_F(Rescue, FallsBackToHomeThenTheTemporaryDirectories) {
  SavedVariable home("HOME");
  SavedVariable tmpdir("TMPDIR");
  Choose(25);
  PaintSome(device_, 25);
  EXPECT_EQ(Run(), End::kWaiting);

  // A current directory that no longer exists cannot take the file.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(directory_ / "gone");
  const fs::path odd_home = directory_ / "Heim\n\x1b[31m";
  fs::create_directory(odd_home);
  ::setenv("HOME", odd_home.c_str(), 1);
  EXPECT_EQ(editor::Rescue(), "Zellkram: picture rescued to " + (directory_ / "Heim").string() +
                                  "\\n\\x1B[31m/RETTE001.ZKR");
  EXPECT_EQ(ReadBytes(odd_home / "RETTE001.ZKR"), GridBytes(editor::State.Picture25));

  ::setenv("HOME", (directory_ / "no-home").c_str(), 1);
  const fs::path temporary = directory_ / "tmp";
  fs::create_directory(temporary);
  ::setenv("TMPDIR", temporary.c_str(), 1);
  EXPECT_EQ(editor::Rescue(),
            "Zellkram: picture rescued to " + (temporary / "RETTE001.ZKR").string());

  ::unsetenv("HOME");
  ::setenv("TMPDIR", (directory_ / "no-tmp").c_str(), 1);
  const std::string line = editor::Rescue();
  const std::string prefix = "Zellkram: picture rescued to /tmp/RETTE";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const fs::path in_tmp = line.substr(line.find("/tmp/"));
  EXPECT_EQ(ReadBytes(in_tmp), GridBytes(editor::State.Picture25));
  fs::remove(in_tmp);
}

// What a rescue writes after a save or a load: nothing while the picture is as it was then (a
// cell painted over in its own colour and pattern changes nothing), the picture once it changed.
struct KeptCase {
  const char* name;
  int rows;
  void (*script)(console::ScriptedDevice& device, int bottom);
  bool rescued;
  friend void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }
};

const KeptCase kKeptCases[] = {
    {"Saved", 25, [](console::ScriptedDevice& d, int bottom) { SaveAs(d, bottom, "BILD\r"); },
     false},
    {"SavedThenPaintedOver", 25,
     [](console::ScriptedDevice& d, int bottom) {
       SaveAs(d, bottom, "BILD\r");
       d.Click(40, 12);
       d.MoveTo(30, 1);
     },
     false},
    {"SavedThenPainted", 50,
     [](console::ScriptedDevice& d, int bottom) {
       SaveAs(d, bottom, "BILD\r");
       d.Click(41, 12);
       d.MoveTo(30, 1);
     },
     true},
    {"SavedThenErased", 25,
     [](console::ScriptedDevice& d, int bottom) {
       SaveAs(d, bottom, "BILD\r");
       d.Click(40, 12, kRight);
       d.MoveTo(30, 1);
     },
     true},
    {"Loaded", 25, [](console::ScriptedDevice& d, int bottom) { LoadAs(d, bottom, "ALT\r"); },
     false},
    {"LoadedStretched", 50,
     [](console::ScriptedDevice& d, int bottom) { LoadAs(d, bottom, "ALT\rj"); }, false},
    {"LoadedThenPainted", 25,
     [](console::ScriptedDevice& d, int bottom) {
       LoadAs(d, bottom, "ALT\r");
       d.Click(41, 12);
       d.MoveTo(30, 1);
     },
     true},
    {"LoadCancelled", 25, [](console::ScriptedDevice& d, int bottom) { LoadAs(d, bottom, "QQ\r"); },
     true},
};

class RescueAfterKeeping : public EditorFileSession,
                           public ::testing::WithParamInterface<KeptCase> {};

TEST_P(RescueAfterKeeping, WritesOnlyWhatChangedSince) {
  const KeptCase& c = GetParam();
  WriteFile("ALT.ZKR", PatternedPicture(25, 3));
  Choose(c.rows);
  PaintSome(device_, c.rows);
  c.script(device_, c.rows);
  EXPECT_EQ(Run(), End::kWaiting);
  const std::string line = editor::Rescue();
  EXPECT_EQ(!line.empty(), c.rescued) << line;
  EXPECT_EQ(fs::exists("RETTE001.ZKR"), c.rescued);
}

INSTANTIATE_TEST_SUITE_P(Cases, RescueAfterKeeping, ::testing::ValuesIn(kKeptCases),
                         zktest::PrintedName());

using Loading = EditorFileSession;

// A load of a file of some size in some layout, after painting: what each grid holds after it.
struct LoadCase {
  const char* name;
  int rows;
  std::size_t size;
  bool reads;  // whether the file is read
  friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadSize : public EditorFileSession, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSize, ReadsOnlyWhatTheSizeAndLayoutAllow) {
  const LoadCase& c = GetParam();
  Bytes file = PatternedPicture(50, 3);
  file.resize(c.size, 0x55);
  WriteFile("DATEI.ZKR", file);
  Choose(c.rows);
  PaintSome(device_, c.rows);
  LoadAs(device_, c.rows, "DATEI\r");
  EXPECT_EQ(Run(), End::kWaiting);

  // The painted picture in the grid of the layout, for the cases that read nothing.
  Bytes painted(static_cast<std::size_t>(80 * c.rows), 0);
  for (const auto& [column, row] : {std::pair{1, 2}, {79, c.rows - 1}, {40, 12}}) {
    painted[Offset(column, row, c.rows)] = 27;
  }
  const Bytes& layout_grid = c.reads ? file : painted;
  if (c.rows == 50) {
    EXPECT_EQ(GridBytes(editor::State.Picture50), layout_grid);
    EXPECT_EQ(
        std::count(editor::State.Picture25.bytes.begin(), editor::State.Picture25.bytes.end(), 0),
        2000);
  } else {
    EXPECT_EQ(GridBytes(editor::State.Picture25), layout_grid);
  }
  ExpectCanvasShows(layout_grid, c.rows, c.rows);
  EXPECT_EQ(Text(63, c.rows, 18), "DATEI.ZKR" + Blanks(9));
  EXPECT_EQ(editor::State.PictureName, "DATEI");
  for (int row = 2; row < c.rows; ++row) EXPECT_EQ(At(80, row).ch, ' ') << row;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadSize,
                         ::testing::Values(LoadCase{"Fifty4000", 50, 4000, true},
                                           LoadCase{"TwentyFive4000", 25, 4000, false},
                                           LoadCase{"TwentyFive2000", 25, 2000, true},
                                           LoadCase{"Fifty0", 50, 0, false},
                                           LoadCase{"Fifty1999", 50, 1999, false},
                                           LoadCase{"Fifty2001", 50, 2001, false},
                                           LoadCase{"TwentyFive3999", 25, 3999, false},
                                           LoadCase{"TwentyFive4001", 25, 4001, false},
                                           LoadCase{"TwentyFive67536", 25, 65536 + 2000, false}),
                         CaseName());

// A 2000-byte picture loaded in the 50-row layout over a 4000-byte one, with the answer given to
// the conversion question.
struct ImportCase {
  const char* name;
  std::function<void(console::ScriptedDevice&)> answer;
  bool doubled;
  friend void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }
};

class Import : public EditorFileSession, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(Import, CopiesOrDoublesTheRows) {
  const Bytes big = PatternedPicture(50, 5);
  const Bytes small = PatternedPicture(25, 8);
  WriteFile("GROSS.ZKR", big);
  WriteFile("KLEIN.ZKR", small);
  Choose(50);
  LoadAs(device_, 50, "GROSS\r");
  device_.Click(kLoadColumn, 50);
  Type("KLEIN\r");
  GetParam().answer(device_);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  Bytes expected = big;
  for (int column = 1; column <= 80; ++column) {
    for (int row = 2; row <= 50; ++row) {
      std::uint8_t& cell = expected[Offset(column, row, 50)];
      if (GetParam().doubled && row <= 49) {
        cell = small[Offset(column, row / 2 + 1, 25)];
      } else if (column <= 79) {
        cell = row <= 25 ? small[Offset(column, row, 25)] : 0;
      }
    }
  }
  EXPECT_EQ(GridBytes(editor::State.Picture50), expected);
  EXPECT_EQ(GridBytes(editor::State.Picture25), small);
  ExpectCanvasShows(expected, 50, 50);
  EXPECT_EQ(Text(63, 50, 18), "KLEIN.ZKR" + Blanks(9));
  EXPECT_EQ(console::Screen().KeysWaiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Import,
    ::testing::Values(ImportCase{"UpperJ", [](console::ScriptedDevice& d) { d.Keys("J"); }, true},
                      ImportCase{"LowerJ", [](console::ScriptedDevice& d) { d.Keys("j"); }, true},
                      ImportCase{"N", [](console::ScriptedDevice& d) { d.Keys("n"); }, false},
                      ImportCase{"Enter", [](console::ScriptedDevice& d) { d.Keys("\r"); }, false},
                      ImportCase{"KeyWithoutCharacter",
                                 [](console::ScriptedDevice& d) { d.ExtendedKey(74); }, false}),
    CaseName());

TEST_F(Loading, TheConversionQuestionStandsInTheNameField) {
  WriteFile("KLEIN.ZKR", PatternedPicture(25, 1));
  Choose(50);
  device_.Click(kColourColumn, 1);  // colour 8
  LoadAs(device_, 50, "KLEIN\r");
  EXPECT_EQ(Run(), End::kWaiting);  // waits for the answer
  EXPECT_EQ(Text(61, 50, 20), ": Convert(jn)?" + Blanks(6));
  for (int column = 63; column <= 74; ++column) EXPECT_EQ(At(column, 50).attr, 0x08);
  EXPECT_EQ(console::Screen().WindowLeft(), 63);
}

TEST_F(Loading, DoubleRowsCoversColumnEightyAndLeavesRowsOneAndFifty) {
  editor::State = editor::EditorState{};
  for (std::size_t i = 0; i < editor::State.Picture25.bytes.size(); ++i) {
    editor::State.Picture25.bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
  }
  editor::State.Picture50.bytes.fill(7);
  editor::DoubleRows();
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(editor::State.Picture50.At(column, 1), 7);
    EXPECT_EQ(editor::State.Picture50.At(column, 50), 7);
    for (int row = 2; row <= 25; ++row) {
      EXPECT_EQ(editor::State.Picture50.At(column, 2 * row - 2),
                editor::State.Picture25.At(column, row));
      EXPECT_EQ(editor::State.Picture50.At(column, 2 * row - 1),
                editor::State.Picture25.At(column, row));
    }
  }
}

TEST_F(Loading, UndrawnCellsAreKeptAndSavedAgain) {
  const Bytes big = PatternedPicture(50, 2);
  WriteFile("GROSS.ZKR", big);
  Choose(50);
  LoadAs(device_, 50, "GROSS\r");
  SaveAs(device_, 50, "KOPIE\r");
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(ReadBytes("KOPIE.ZKR"), big);
  EXPECT_EQ(console::RowText(console::Screen(), 1).substr(0, 6), "[Q]uit");
  for (int row = 2; row < 50; ++row) EXPECT_EQ(At(80, row).ch, ' ');
}

class CancelName : public EditorFileSession, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelName, QQCancelsWhetherOrNotItsFileExists) {
  if (GetParam()) WriteFile("QQ.ZKR", PatternedPicture(25, 4));
  Choose(25);
  device_.Click(40, 12);
  SaveAs(device_, 25, "ALT\r");
  device_.Click(kColourColumn, 1);
  LoadAs(device_, 25, "QQ\r");
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_EQ(editor::State.PictureName, "QQ");
  EXPECT_EQ(editor::State.Picture25.At(40, 12), 27);
  EXPECT_EQ(
      std::count(editor::State.Picture25.bytes.begin(), editor::State.Picture25.bytes.end(), 0),
      1999);
  EXPECT_EQ(At(40, 12), (console::Cell{219, 0x07}));
  EXPECT_EQ(Text(63, 25, 18), Blanks(18));
  EXPECT_EQ(editor::State.PenGlyph, 219);
  EXPECT_EQ(editor::State.PenPattern, 1);
  EXPECT_EQ(editor::State.PenColour, 8);
  EXPECT_EQ(At(1, 25).attr, 0x07);  // the readout after the load
  EXPECT_EQ(console::Screen().WindowLeft(), 1);
  EXPECT_EQ(console::Screen().WindowTop(), 1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFile, CancelName, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "FileExists" : "NoFile");
                         });

TEST_F(Loading, AsksAgainWithoutAMessageUntilAFileExists) {
  Choose(25);
  LoadAs(device_, 25, "NEIN\r");
  Type("qq\r");
  Type("\r");
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::State.PictureName, "");
  EXPECT_EQ(console::Screen().WindowLeft(), 63);
  EXPECT_EQ(Text(1, 25, 80).substr(61), Blanks(19));
  EXPECT_TRUE(GridsEmpty());

  WriteFile(".ZKR", PatternedPicture(25, 6));
  console::ScriptedDevice again;
  const zktest::ScopedAttach attached(again);
  again.Keys("2");
  LoadAs(again, 25, "NEIN\r");
  again.Keys("\r");
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(GridBytes(editor::State.Picture25), PatternedPicture(25, 6));
  EXPECT_EQ(Text(63, 25, 18), ".ZKR" + Blanks(14));
}

TEST_F(Loading, ThePenIsTheFullBlockAfterwardsButTheStatusLineStays) {
  WriteFile("KLEIN.ZKR", Bytes(2000, 0));
  Choose(25);
  device_.Click(kPatternColumn, 1);  // light shade
  device_.Click(kColourColumn, 1);   // colour 8
  LoadAs(device_, 25, "KLEIN\r");
  device_.Click(10, 10);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_EQ(At(60, 1).ch, 176);
  EXPECT_EQ(editor::State.PenSelector, 2);
  EXPECT_EQ(editor::State.Picture25.At(10, 10), 28);
  EXPECT_EQ(At(10, 10), (console::Cell{219, 0x08}));
}

}  // namespace
}  // namespace editor_test
