// The editor binary in a pseudo-terminal: what the user sees, what the mouse does, the files it
// leaves and the terminal as the shell finds it afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/terminal/editor_steps.h"

namespace {

using zkterm::ChooseLayout;
using zkterm::EditorOptions;
using zkterm::EndedBy;
using zkterm::ExpectRestored;
using zkterm::kColourColumn;
using zkterm::kLoadColumn;
using zkterm::kPatternColumn;
using zkterm::kQuitColumn;
using zkterm::kSaveColumn;
using zkterm::MoveAndClick;
using zkterm::Quit;
using zkterm::Session;
using zkterm::SessionOptions;
using zkterm::Vga;
using zktest::TemporaryDirectory;

// The line with the pen as it is at the start, so it matches only until colour or pattern is
// changed. Counted in cells, the 7 stands in column 33 and the pattern sample in column 60.
constexpr const char* kStatusStart = "[Q]uit   [F]arbe ändern  Farbe  7  [M]uster ändern  Muster █";
// Follows the seven characters of the readout and so covers columns 8 to 61. The load field starts
// in column 11 and the save field in column 32, which the click columns 12 and 33 rely on.
constexpr const char* kMenuAfterReadout = "   [D]atei laden        [s]peichern    Aktuelle Datei:";

// A text shorter than the prefix compares as different, so a row not fully drawn yet is simply no
// match.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The readout is eight times the pointer's column and row counted from 0, each padded to three
// characters: cell (16, 11) gives 15 * 8 and 10 * 8, "120: 80". Tests also use it as a barrier:
// once it shows a new position, the input sent before that move has been read.
bool WaitForReadout(Session& s, int row, const std::string& readout) {
  return s.WaitUntil([&] { return StartsWith(s.Screen().RowText(row), readout); });
}

// The cell shows the mouse cursor: light grey on black turned into black on light grey.
bool ShowsPointer(const zkterm::ScreenCell& cell) {
  return cell.shown_fg() == Vga(0) && cell.shown_bg() == Vga(7);
}

// `colour` is the palette number of the foreground; the background must be black.
bool ShowsPlain(const zkterm::ScreenCell& cell, int colour) {
  return cell.shown_fg() == Vga(colour) && cell.shown_bg() == Vga(0);
}

// The 2000-byte grid of the 25-row layout with the given cells set; cell (c, r) is stored at
// (c - 1) * 25 + (r - 1).
struct PaintedCell {
  // Column and row count from 1. In the codes used here a pattern adds 20 for █, 40 for ░ and 80
  // for ▓ to the colour, so 27 is █ in colour 7, 49 is ░ in colour 9 and 94 is ▓ in colour 14.
  int column;
  int row;
  std::uint8_t code;
};
std::string Grid25(const std::vector<PaintedCell>& cells) {
  std::string grid(2000, '\0');
  for (const auto& c : cells) {
    // Cell (5, 3) lands at 4 * 25 + 2 = 102. A cell given twice is just written again, which lets
    // a drag that crosses itself be compared with its file. Positions are not checked, so callers
    // must keep to 80 by 25.
    grid[static_cast<std::size_t>((c.column - 1) * 25 + (c.row - 1))] = static_cast<char>(c.code);
  }
  return grid;
}

// A grid file as the list of its non-empty cells, "(c,r)=code" in file order, for readable
// comparisons; "missing" or its size when it is not a 2000-byte file.
std::string Cells25(const std::optional<std::string>& file) {
  // Neither this text nor the size can equal a list of cells, so a comparison fails and names the
  // cause. A grid with nothing painted gives an empty string instead.
  if (!file) return "missing";
  if (file->size() != 2000) return "size " + std::to_string(file->size());
  std::string cells;
  for (std::size_t i = 0; i < file->size(); ++i) {
    const auto code = static_cast<unsigned char>((*file)[i]);
    if (code == 0) continue;
    // The inverse of Grid25: index 102 gives column 102 / 25 + 1 = 5 and row 102 % 25 + 1 = 3.
    cells += "(" + std::to_string(i / 25 + 1) + "," + std::to_string(i % 25 + 1) +
             ")=" + std::to_string(code) + " ";
  }
  return cells;
}

// Going through the grid puts the cells in file order and drops repeats, so tests may list them in
// the order they were painted.
std::string Cells25(const std::vector<PaintedCell>& cells) {
  return Cells25(Grid25(cells));
}

// Saves the picture under `name` through the save field and waits until the name shows.
bool SaveAs(Session& s, int bottom, const std::string& name) {
  // `bottom` is the row of the menu line, 25 or 50 by layout. The editor adds ".ZKR" itself, and
  // that is what tells a finished save from the name being typed. A name already shown there would
  // end the wait at once, so use a new name for each save in a session.
  MoveAndClick(s, kSaveColumn, bottom);
  s.Send(name + "\r");
  return s.WaitUntil(
      [&] { return s.Screen().RowText(bottom).find(name + ".ZKR") != std::string::npos; });
}

TEST(EditorTerminalTest, StartsShowsTheScreensFollowsTheMouseAndQuits) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitForText(0, "Auflösung wählen")) << s.Screen().ScreenText();
  EXPECT_TRUE(s.WaitForText(0, " [2] Niedrige Auflösung (80x25)"));
  EXPECT_TRUE(s.Screen().AltScreen());
  ASSERT_TRUE(ChooseLayout(s, '2')) << s.Screen().ScreenText();
  ASSERT_TRUE(WaitForReadout(s, 25, std::string("  0:  0") + kMenuAfterReadout))
      << s.Screen().RowText(25);

  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), kStatusStart)) << s.Screen().RowText(1);
  EXPECT_EQ(s.Screen().Cell(60, 1).ch, U'█');
  for (int column = 2; column <= 77; ++column) {
    EXPECT_TRUE(ShowsPlain(s.Screen().Cell(column, 1), 7)) << "status line column " << column;
  }
  for (int column = 8; column <= 61; ++column) {
    EXPECT_TRUE(ShowsPlain(s.Screen().Cell(column, 25), 7)) << "menu line column " << column;
  }
  EXPECT_TRUE(ShowsPointer(s.Screen().Cell(1, 1))) << "pointer at the top-left cell";
  EXPECT_EQ(s.Screen().MouseMode(), 3) << "any-motion mouse tracking";

  s.MouseMove(16, 11);
  ASSERT_TRUE(WaitForReadout(s, 25, "120: 80")) << s.Screen().RowText(25);
  EXPECT_TRUE(s.WaitUntil([&] { return ShowsPointer(s.Screen().Cell(16, 11)); }));
  EXPECT_TRUE(ShowsPlain(s.Screen().Cell(1, 1), 7)) << "pointer left the top-left cell";
  EXPECT_EQ(s.Screen().Cell(1, 1).ch, U'[');

  s.Click(kQuitColumn, 1);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  ExpectRestored(s);
  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), "Tschüß.")) << s.Screen().ScreenText();
  // The maker's notice has no line end: the cursor rests behind it.
  EXPECT_TRUE(StartsWith(s.Screen().RowText(2), "Zellkram ")) << s.Screen().ScreenText();
  EXPECT_EQ(s.Screen().CursorRow(), 2);
  EXPECT_EQ(s.Screen().CursorColumn(), static_cast<int>(s.Screen().RowText(2).size()) + 1);
  EXPECT_EQ(s.Report()->pending_input, 0) << "mouse reports left for the shell";
  EXPECT_EQ(s.Output().find("\x1b[<"), std::string::npos) << "mouse reports echoed";
}

TEST(EditorTerminalTest, FiftyRowLayoutReachesTheBottomRightCell) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir, 80, 50));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '1')) << s.Screen().ScreenText();
  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), kStatusStart)) << s.Screen().RowText(1);
  ASSERT_TRUE(WaitForReadout(s, 50, std::string("  0:  0") + kMenuAfterReadout))
      << s.Screen().RowText(50);

  s.MouseMove(80, 50);
  // The last cell gives 79 * 8 = 632 and 49 * 8 = 392, so both numbers fill their three places.
  EXPECT_TRUE(WaitForReadout(s, 50, "632:392")) << s.Screen().RowText(50);
  EXPECT_TRUE(s.WaitUntil([&] { return ShowsPointer(s.Screen().Cell(80, 50)); }));

  s.Click(kQuitColumn, 1);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  ExpectRestored(s);
  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), "Tschüß.")) << s.Screen().ScreenText();
}

TEST(EditorTerminalTest, LegacyMouseReportsMoveAndClickToo) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  // Button value 35 is motion with no button held; column 38 and row 13 read as 37 * 8 = 296 and
  // 12 * 8 = 96.
  s.Send(Session::LegacyMouse(35, 38, 13));
  ASSERT_TRUE(WaitForReadout(s, 25, "296: 96")) << s.Screen().RowText(25);
  // A release is button 3 in this form, which cannot say which button was let go.
  s.Send(Session::LegacyMouse(0, kQuitColumn, 1) + Session::LegacyMouse(3, kQuitColumn, 1));
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_EQ(status->code, 0);
}

TEST(EditorTerminalTest, PointerStaysOnTheScreenOfALargerTerminal) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir, 100, 30));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  s.MouseMove(95, 28);
  // Column 95 and row 28 are held at 80 and 25, which reads 79 * 8 = 632 and 24 * 8 = 192.
  ASSERT_TRUE(WaitForReadout(s, 25, "632:192")) << s.Screen().RowText(25);
  // A click beyond the screen presses nothing; the quit field still works afterwards.
  s.Click(95, 28);
  s.MouseMove(5, 5);
  ASSERT_TRUE(WaitForReadout(s, 25, " 32: 32")) << s.Screen().RowText(25);
  // The editor draws nothing below its own 25 rows, even with the mouse there.
  EXPECT_EQ(s.Screen().RowText(28), "");
  EXPECT_TRUE(Quit(s));
}

TEST(EditorTerminalTest, TooSmallTerminalShowsTheSizeNeededUntilResized) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir, 80, 24));
  ASSERT_TRUE(s.started()) << s.error();
  // One row short of the layout. The status line still appears, since ChooseLayout waits for
  // "[Q]uit" in row 1.
  ASSERT_TRUE(ChooseLayout(s, '2')) << s.Screen().ScreenText();
  // The notice names the size the layout needs.
  const std::regex needed("80.{0,8}25");
  // The notice may stand in any row below the status line; the pattern allows up to eight bytes
  // between the two numbers.
  ASSERT_TRUE(s.WaitUntil([&] {
    for (int row = 2; row <= 24; ++row) {
      if (std::regex_search(s.Screen().RowText(row), needed)) return true;
    }
    return false;
  })) << s.Screen().ScreenText();

  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitUntil([&] {
    return s.Screen().RowText(25).find(kMenuAfterReadout) != std::string::npos;
  })) << s.Screen().ScreenText();
  // These rows are the empty canvas, so any text left in them would be a rest of the notice.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(s.Screen().RowText(row), "") << "row " << row;
  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), kStatusStart)) << s.Screen().RowText(1);
  EXPECT_TRUE(Quit(s));
}

// The desktop's terminals open at 80 x 24. The layout question fits there and shows without a
// notice; the layout chosen asks the terminal for its rows (xterm's window operation), and a
// terminal that follows (here the test, as xterm and VTE's terminals do) shows the whole screen;
// at the end it is given its 24 rows back, after the farewell.
TEST(EditorTerminalTest, AskedTerminalOf24RowsGrowsForTheLayoutAndShrinksAtTheEnd) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir, 80, 24));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitForText(0, "Ihre Wahl:")) << s.Screen().ScreenText();
  // The cursor behind the prompt is the frame's last move: the whole frame has come, a notice
  // on the last row with it.
  ASSERT_TRUE(s.WaitUntil([&] {
    const int row = s.Screen().CursorRow();
    return s.Screen().RowText(row).rfind("Ihre Wahl:", 0) == 0 &&
           s.Screen().CursorColumn() ==
               static_cast<int>(std::string_view("Ihre Wahl: ").size()) + 1;
  })) << "the cursor never came behind the prompt:\n"
      << s.Screen().ScreenText();
  EXPECT_EQ(s.Screen().ScreenText().find("zu klein"), std::string::npos) << s.Screen().ScreenText();
  EXPECT_TRUE(s.WaitForText(0, " [2] Niedrige Auflösung (80x25)"));
  const std::string request = "\x1b[8;25;80t";
  EXPECT_EQ(s.Output().find(request), std::string::npos) << "asked before the layout";

  s.Send("2");
  ASSERT_TRUE(s.WaitUntil([&] { return s.Output().find(request) != std::string::npos; }))
      << "no request for 25 rows";
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForReadout(s, 25, std::string("  0:  0") + kMenuAfterReadout))
      << s.Screen().ScreenText();
  EXPECT_TRUE(StartsWith(s.Screen().RowText(1), kStatusStart)) << s.Screen().RowText(1);
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(s.Screen().RowText(row), "") << "row " << row;
  const std::size_t asked = s.Output().find(request);
  EXPECT_EQ(s.Output().find(request, asked + 1), std::string::npos) << "asked twice";

  ASSERT_TRUE(Quit(s));
  const std::size_t farewell = s.Output().rfind("Tschüß.");
  ASSERT_NE(farewell, std::string::npos);
  EXPECT_NE(s.Output().find("\x1b[8;24;80t", farewell), std::string::npos)
      << "the terminal not given its 24 rows back";
}

// A crash after the terminal grew for the layout gives it its 24 rows back too, from the crash
// handler.
TEST(EditorTerminalTest, CrashAfterTheTerminalGrewGivesItsRowsBack) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir, 80, 24));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.WaitForText(0, "Ihre Wahl:")) << s.Screen().ScreenText();
  s.Send("2");
  const std::string request = "\x1b[8;25;80t";
  ASSERT_TRUE(s.WaitUntil([&] { return s.Output().find(request) != std::string::npos; }))
      << "no request for 25 rows";
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForReadout(s, 25, std::string("  0:  0") + kMenuAfterReadout))
      << s.Screen().ScreenText();
  s.Kill(SIGSEGV);
  const std::optional<zkterm::ExitStatus> status = s.WaitExit();
  ASSERT_TRUE(status && status->signalled) << "the editor did not die of the signal";
  EXPECT_EQ(status->signal, SIGSEGV);
  EXPECT_NE(s.Output().find("\x1b[8;24;80t", s.Output().find(request)), std::string::npos)
      << "the terminal not given its 24 rows back";
}

// Paints with colour 9: two clicks on the colour field, cells with the full block, then the
// second pattern for one more cell.
void PaintTestPicture(Session& s) {
  // Each click steps the colour by one, from 7 over 8 to 9. The second needs no move, as the
  // pointer is already on the field.
  MoveAndClick(s, kColourColumn, 1);
  s.Click(kColourColumn, 1);
  ASSERT_TRUE(s.WaitForText(1, "Farbe  9"));
  // Column 32 is the blank before the 9 in column 33; the number's field is drawn in the pen's own
  // colour.
  EXPECT_EQ(s.Screen().Cell(32, 1).shown_fg(), Vga(9));
  MoveAndClick(s, 5, 3);
  MoveAndClick(s, 6, 3);
  MoveAndClick(s, 7, 4);
  MoveAndClick(s, kPatternColumn, 1);
  ASSERT_TRUE(s.WaitForText(1, "Muster ░"));
  MoveAndClick(s, 8, 5);
  // Input is handled in order, so when this last cell shows, the cells clicked before it are
  // painted too.
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(8, 5).ch == U'░'; }))
      << s.Screen().ScreenText();
}

// What PaintTestPicture leaves, to be changed together with it: three cells of █ in colour 9 (20 +
// 9) and one of ░ (40 + 9).
const std::vector<PaintedCell> kTestPicture = {{5, 3, 29}, {6, 3, 29}, {7, 4, 29}, {8, 5, 49}};

TEST(EditorTerminalTest, SavedPictureHasItsBytesAndLoadsIntoANewRun) {
  TemporaryDirectory dir;
  {
    // The first run has quit before the second starts, so the picture can reach the second only
    // through the file.
    Session s(EditorOptions(dir));
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(ChooseLayout(s, '2'));
    PaintTestPicture(s);
    ASSERT_TRUE(SaveAs(s, 25, "BILD")) << s.Screen().RowText(25);
    // The label ends in column 61 and one blank follows, so the name begins in column 63.
    EXPECT_EQ(s.Screen().Cell(63, 25).ch, U'B');
    EXPECT_TRUE(Quit(s));
  }
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "BILD.ZKR")), Cells25(kTestPicture));

  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, kLoadColumn, 25);
  s.Send("BILD\r");
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(8, 5).ch == U'░'; }))
      << s.Screen().ScreenText();
  EXPECT_TRUE(s.WaitForText(25, "Aktuelle Datei: BILD.ZKR"));
  for (const auto& cell : kTestPicture) {
    const zkterm::ScreenCell shown = s.Screen().Cell(cell.column, cell.row);
    EXPECT_EQ(shown.ch, cell.code == 29 ? U'█' : U'░') << cell.column << "," << cell.row;
    EXPECT_TRUE(ShowsPlain(shown, 9)) << cell.column << "," << cell.row;
  }
  // Row 6 lies just under the last painted cell and must have stayed empty.
  EXPECT_EQ(s.Screen().RowText(6), "");
  EXPECT_TRUE(Quit(s));
}

// A terminal may report a press at a new cell with no motion before it (no any-motion
// tracking, or motion coalesced): the click paints that cell, and not the cell where the pointer
// hovered before it.
TEST(EditorTerminalTest, ClickWithoutMotionPaintsOnlyItsCell) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  // Includes (2, 2) and (79, 24), close to the canvas corners. No hover cell of the loop below is
  // in this list, so painting one would add a cell to the file and fail the comparison.
  const std::vector<PaintedCell> clicks = {{5, 3, 27},   {6, 3, 27}, {7, 4, 27},
                                           {40, 20, 27}, {2, 2, 27}, {79, 24, 27}};
  for (const auto& c : clicks) {
    s.MouseMove(c.column + 1, c.row - 1);  // hover next to it, then click it in one jump
    s.Click(c.column, c.row);
  }
  // Column 1, row 24 reads 0 and 23 * 8 = 184; when that shows, all the clicks have been handled.
  s.MouseMove(1, 24);
  ASSERT_TRUE(WaitForReadout(s, 25, "  0:184")) << s.Screen().RowText(25);
  ASSERT_TRUE(SaveAs(s, 25, "KLICK"));
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "KLICK.ZKR")), Cells25(clicks));
  EXPECT_TRUE(Quit(s));
}

// A drag of random steps, diagonal ones among them, on the 25-row canvas: the cells a pointer
// was reported on, in order, from a fixed seed.
std::vector<PaintedCell> RandomDrag(unsigned seed, int steps) {
  // The drag starts mid-canvas, and the result has one cell more than `steps`. Code 27 is the pen
  // as it is at the start, so the tests must not change it before the drag.
  std::vector<PaintedCell> cells{{40, 12, 27}};
  unsigned state = seed;
  const auto next = [&state](int range) {
    // A small generator of its own gives the same drags with every standard library. Unsigned
    // overflow wraps by definition, and the upper 16 bits are used because the low ones repeat in
    // short cycles.
    state = state * 1103515245U + 12345U;
    return static_cast<int>((state >> 16) % static_cast<unsigned>(range));
  };
  for (int step = 0; step < steps; ++step) {
    PaintedCell cell = cells.back();
    const int dx = next(3) - 1;
    const int dy = next(3) - 1;
    // A step of (0, 0) becomes one to the right. The limits keep the drag on the canvas, clear of
    // the status and menu lines; at a limit a cell can still come twice in a row, which the grid
    // comparison absorbs.
    cell.column = std::clamp(cell.column + (dx == 0 && dy == 0 ? 1 : dx), 2, 78);
    cell.row = std::clamp(cell.row + dy, 3, 23);
    cells.push_back(cell);
  }
  return cells;
}

// The reports of a left-button drag over `cells`: a move to the first cell, the press there, a
// move with the button held to each cell, and the release on the last.
std::vector<std::string> DragReports(const std::vector<PaintedCell>& cells) {
  // Button value 35 is motion with nothing pressed, 0 the left button and 32 motion with the left
  // button held. The first cell is reported three times: moved to, pressed and dragged on.
  std::vector<std::string> reports = {
      Session::SgrMouse(35, cells.front().column, cells.front().row, false),
      Session::SgrMouse(0, cells.front().column, cells.front().row, false)};
  for (const PaintedCell& cell : cells) {
    reports.push_back(Session::SgrMouse(32, cell.column, cell.row, false));
  }
  reports.push_back(Session::SgrMouse(0, cells.back().column, cells.back().row, true));
  return reports;
}

// Drags of 200 random steps, each arriving in one write or report by report: the picture holds
// exactly the cells the pointer was reported on, never the corner cell of a diagonal step.
TEST(EditorTerminalTest, DiagonalDragStepsPaintOnlyTheReportedCells) {
  // In one write the editor may find many reports in a single read; sent singly they can arrive
  // spread over several. Both must give the same picture.
  for (const bool one_write : {true, false}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE((one_write ? "in one write, seed " : "report by report, seed ") +
                   std::to_string(seed));
      // A fresh directory for each drag, so that a file of an earlier one cannot stand in for a
      // save that failed.
      TemporaryDirectory dir;
      Session s(EditorOptions(dir));
      ASSERT_TRUE(s.started()) << s.error();
      ASSERT_TRUE(ChooseLayout(s, '2'));
      const std::vector<PaintedCell> cells = RandomDrag(seed, 200);
      std::string all;
      for (const std::string& report : DragReports(cells)) {
        if (one_write) {
          all += report;
        } else {
          s.Send(report);
        }
      }
      if (one_write) s.Send(all);
      ASSERT_TRUE(SaveAs(s, 25, "SCHRAEG"));
      // A step from (40, 12) to (41, 13) must leave (41, 12) and (40, 13) empty unless the drag
      // reports them at another point.
      EXPECT_EQ(Cells25(zktest::ReadFile(dir / "SCHRAEG.ZKR")), Cells25(cells));
      EXPECT_TRUE(Quit(s));
    }
  }
}

// A drag longer than one read of the terminal takes (4095 bytes on Linux), in one write: the reads
// that follow a full one come without a poll first, and the picture still holds every cell.
TEST(EditorTerminalTest, DragOfMoreBytesThanOneReadPaintsEveryReportedCell) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  // 900 steps make 901 cells and 904 reports. A held move takes at least ten bytes, as in ESC
  // [<32;2;3M, so the drag passes 9000 bytes.
  const std::vector<PaintedCell> cells = RandomDrag(7, 900);
  std::string all;
  for (const std::string& report : DragReports(cells)) all += report;
  // Guards the test's own premise: above 8192 bytes, reads of at most 4095 need three or more.
  ASSERT_GT(all.size(), 2U * 4096U);
  s.Send(all);
  ASSERT_TRUE(SaveAs(s, 25, "LANG"));
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "LANG.ZKR")), Cells25(cells));
  EXPECT_TRUE(Quit(s));
}

TEST(EditorTerminalTest, NameTypedBeforeTheClickWaitsForTheSaveField) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, 10, 10);
  // Typed while the pointer is on the canvas and no field is open. The keys must neither paint nor
  // get lost.
  s.Send("EARLY\r");
  s.MouseMove(20, 20);
  // 19 * 8 = 152 for both numbers. Seeing it proves that the editor has read past the name and
  // still follows the mouse.
  ASSERT_TRUE(WaitForReadout(s, 25, "152:152"));
  // Nothing is typed after this click: the waiting name and its Enter must complete the save.
  MoveAndClick(s, kSaveColumn, 25);
  ASSERT_TRUE(s.WaitForText(25, "EARLY.ZKR")) << s.Screen().RowText(25);
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "EARLY.ZKR")),
            Cells25(std::vector<PaintedCell>{{10, 10, 27}}));
  EXPECT_TRUE(Quit(s));
}

TEST(EditorTerminalTest, FiftyRowLoadDoublesATwentyFiveRowPicture) {
  TemporaryDirectory dir;
  // A 2000-byte file, half of what the 50-row layout holds, with one cell near the top and one in
  // the last row.
  zktest::WriteFile(dir / "KLEIN.ZKR", Grid25({{3, 2, 27}, {4, 25, 94}}));
  Session s(EditorOptions(dir, 80, 50));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '1'));
  MoveAndClick(s, kLoadColumn, 50);
  s.Send("KLEIN\r");
  ASSERT_TRUE(s.WaitForText(50, "Convert(jn)?")) << s.Screen().RowText(50);
  // A single key answers the question; no Enter follows.
  s.Send("j");
  ASSERT_TRUE(s.WaitForText(50, "KLEIN.ZKR")) << s.Screen().RowText(50);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(4, 49).ch == U'▓'; }))
      << s.Screen().ScreenText();
  // Row r of the small picture fills rows 2r - 2 and 2r - 1: row 2 goes to 2 and 3, row 25 to 48
  // and 49, which keeps the last one above the menu line in row 50.
  for (int row : {2, 3}) {
    EXPECT_EQ(s.Screen().Cell(3, row).ch, U'█') << row;
    EXPECT_TRUE(ShowsPlain(s.Screen().Cell(3, row), 7)) << row;
  }
  for (int row : {48, 49}) {
    EXPECT_EQ(s.Screen().Cell(4, row).ch, U'▓') << row;
    EXPECT_TRUE(ShowsPlain(s.Screen().Cell(4, row), 14)) << row;
  }
  EXPECT_EQ(s.Screen().RowText(4), "");
  EXPECT_EQ(s.Screen().RowText(50).find("Convert"), std::string::npos);
  EXPECT_TRUE(Quit(s));
}

// The report's exact form: error number, a code location, full stop, CR LF, nothing after it.
const std::regex kReport003("Runtime error 003 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");

TEST(EditorTerminalTest, FailedSaveReportsRescuesAndLeavesTheOldFile) {
  TemporaryDirectory dir;
  SessionOptions options = EditorOptions(dir);
  // Two files, because the error report is expected on standard output and the name of the rescue
  // file on standard error.
  options.stdout_file = dir / "log";
  options.stderr_file = dir / "err";
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, 5, 3);
  ASSERT_TRUE(SaveAs(s, 25, "BILD"));
  MoveAndClick(s, 6, 4);
  // Waiting makes sure that the second cell belongs to the picture before the save fails; the
  // rescue file must hold both.
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(6, 4).ch == U'█'; }));
  MoveAndClick(s, kSaveColumn, 25);
  // NODIR does not exist, so the save cannot create its file. The exit code is the number in the
  // report, 3 for 003.
  s.Send("NODIR/X\r");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 3);
  ExpectRestored(s);

  const std::string log = zktest::ReadFile(dir / "log").value_or("");
  EXPECT_TRUE(std::regex_search(log, kReport003)) << log;
  // The earlier save must still hold only its one cell: a failed save under another name does not
  // touch it.
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "BILD.ZKR")),
            Cells25(std::vector<PaintedCell>{{5, 3, 27}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "NODIR"));
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "RETTE001.ZKR")),
            Cells25(std::vector<PaintedCell>{{5, 3, 27}, {6, 4, 27}}));
  EXPECT_NE(zktest::ReadFile(dir / "err").value_or("").find("RETTE001.ZKR"), std::string::npos);
}

// The working directory removed under the running editor: its save names a missing path, and
// the picture goes to the home directory instead.
TEST(EditorTerminalTest, SaveInARemovedDirectoryReportsPathNotFound) {
  TemporaryDirectory dir;
  std::filesystem::create_directory(dir / "weg");
  SessionOptions options = EditorOptions(dir);
  // Only the working directory moves to the subdirectory. The rescue file is looked for in `dir`,
  // which outlives it.
  options.directory = dir / "weg";
  options.stdout_file = dir / "log";
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, 5, 3);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(5, 3).ch == U'█'; }));
  // Works only while the directory is empty, so nothing may be saved before this. Linux lets a
  // directory go even though a process is working in it.
  std::filesystem::remove(dir / "weg");
  MoveAndClick(s, kSaveColumn, 25);
  s.Send("BILD\r");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 3);
  const std::string log = zktest::ReadFile(dir / "log").value_or("");
  EXPECT_TRUE(std::regex_search(log, kReport003)) << log;
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "RETTE001.ZKR")),
            Cells25(std::vector<PaintedCell>{{5, 3, 27}}));
}

TEST(EditorTerminalTest, FailedSaveReportStaysOnTheNormalScreen) {
  TemporaryDirectory dir;
  // Neither stream is redirected, so both messages go to the terminal. Written before the
  // alternate screen is left, they would vanish with it.
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, 5, 3);
  MoveAndClick(s, kSaveColumn, 25);
  s.Send("NODIR/X\r");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  EXPECT_EQ(status->code, 3);
  ExpectRestored(s);
  // The screen holds cells and no line ends, so this pattern stops at the full stop where
  // kReport003 also wants CR LF.
  EXPECT_TRUE(std::regex_search(s.Screen().ScreenText(),
                                std::regex("Runtime error 003 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
      << s.Screen().ScreenText();
  EXPECT_NE(s.Screen().ScreenText().find("RETTE001.ZKR"), std::string::npos)
      << s.Screen().ScreenText();
  EXPECT_TRUE(std::filesystem::exists(dir / "RETTE001.ZKR"));
}

// Ends a running editor from outside: Ctrl-C typed, or a signal sent.
struct Ending {
  // `signal` is the expected end in either case; with `ctrl_c` it is not sent but has to come from
  // the typed key.
  const char* name;
  int signal;
  bool ctrl_c;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class EditorSignalTest : public ::testing::TestWithParam<Ending> {};

TEST_P(EditorSignalTest, RestoresTheTerminalAndRescuesThePicture) {
  const Ending ending = GetParam();
  TemporaryDirectory dir;
  SessionOptions options = EditorOptions(dir);
  options.stderr_file = dir / "err";
  Session s(options);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ChooseLayout(s, '2'));
  MoveAndClick(s, 5, 3);
  // A signal does not queue behind the mouse input. Sent before the cell shows, it could end the
  // editor with nothing painted to rescue.
  ASSERT_TRUE(s.WaitUntil([&] { return s.Screen().Cell(5, 3).ch == U'█'; }));
  if (ending.ctrl_c) {
    s.Send("\x03");
  } else {
    s.Kill(ending.signal);
  }
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.Screen().ScreenText();
  // Accepts death by the signal itself or an exit with 128 plus its number, such as 143 for
  // SIGTERM.
  EXPECT_TRUE(EndedBy(*status, ending.signal))
      << "exit " << status->code << " signal " << status->signal;
  ExpectRestored(s);
  EXPECT_EQ(Cells25(zktest::ReadFile(dir / "RETTE001.ZKR")),
            Cells25(std::vector<PaintedCell>{{5, 3, 27}}));
  EXPECT_NE(zktest::ReadFile(dir / "err").value_or("").find("RETTE001.ZKR"), std::string::npos);
}

// The last argument turns each name into the end of a test name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Endings, EditorSignalTest,
                         ::testing::Values(Ending{"CtrlC", SIGINT, true},
                                           Ending{"Sigint", SIGINT, false},
                                           Ending{"Sigterm", SIGTERM, false},
                                           Ending{"Sighup", SIGHUP, false},
                                           Ending{"Sigquit", SIGQUIT, false}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(EditorTerminalTest, CtrlCAtTheLayoutQuestionEndsWithoutRescueFile) {
  TemporaryDirectory dir;
  Session s(EditorOptions(dir));
  ASSERT_TRUE(s.started()) << s.error();
  // No layout has been chosen yet, so there is no picture, and a rescue file would only be litter.
  ASSERT_TRUE(s.WaitForText(0, "Ihre Wahl:"));
  s.Send("\x03");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(EndedBy(*status, SIGINT));
  ExpectRestored(s);
  EXPECT_FALSE(std::filesystem::exists(dir / "RETTE001.ZKR"));
}

}  // namespace
