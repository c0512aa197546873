// Painting, erasing, and the colour and pattern fields of the status line.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor_session.h"
#include "picture/cell.h"
#include "tests/support/case_names.h"
#include "tests/support/scoped_attach.h"

namespace editor_test {
namespace {

// The grid cell of the chosen layout.
std::uint8_t LayoutCode(int column, int row) {
  return editor::State.HighRes == 1 ? editor::State.Picture50.At(column, row)
                                    : editor::State.Picture25.At(column, row);
}

// Works on either grid, since it needs nothing but `bytes`. Code 0 means an unpainted cell, so the
// result is the number of painted ones.
template <typename Grid>
int NonZeroCells(const Grid& grid) {
  return static_cast<int>(std::count_if(grid.bytes.begin(), grid.bytes.end(),
                                        [](std::uint8_t code) { return code != 0; }));
}

struct CellCase {
  int rows;
  int column;
  int row;
  friend void PrintTo(const CellCase& c, std::ostream* out) {
    *out << c.rows << " rows, column " << c.column << " row " << c.row;
  }
};

class Paint : public EditorSession, public ::testing::WithParamInterface<CellCase> {};

// The other grid is counted as well, because a paint that reached both would still show the right
// cell on the screen.
TEST_P(Paint, StoresTheCodeInTheLayoutGridOnly) {
  const CellCase& c = GetParam();
  Choose(c.rows);
  Click(c.column, c.row);
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_EQ(LayoutCode(c.column, c.row), 27);  // pattern 1, colour 7
  EXPECT_EQ(At(c.column, c.row), (console::Cell{219, 0x07}));
  if (c.rows == 50) {
    EXPECT_EQ(NonZeroCells(editor::State.Picture25), 0);
    EXPECT_EQ(NonZeroCells(editor::State.Picture50), 1);
  } else {
    EXPECT_EQ(NonZeroCells(editor::State.Picture50), 0);
    EXPECT_EQ(NonZeroCells(editor::State.Picture25), 1);
  }
}

// The canvas spans columns 1 to 79 and rows 2 to the layout's rows minus 1, hence 24 and 49 as the
// lowest rows. Row 25 is the menu line of the small layout but an ordinary canvas row in the
// 50-row one, which the last case covers.
INSTANTIATE_TEST_SUITE_P(CanvasCorners, Paint,
                         ::testing::Values(CellCase{25, 1, 2}, CellCase{25, 79, 24},
                                           CellCase{50, 1, 2}, CellCase{50, 79, 49},
                                           CellCase{50, 40, 25}),
                         zktest::PrintedName());

const char* ButtonName(int button) {
  return button == kLeft ? "left" : button == kRight ? "right" : "middle";
}

struct OutsideCase {
  int rows;
  int column;
  int row;
  int button;
  friend void PrintTo(const OutsideCase& c, std::ostream* out) {
    *out << c.rows << " rows, " << ButtonName(c.button) << " at column " << c.column << " row "
         << c.row;
  }
};

class OutsideCanvas : public EditorSession, public ::testing::WithParamInterface<OutsideCase> {};

// Compares one cell between two whole runs: the first makes no click and gives the expected cell,
// the second clicks on it. A run as the reference, instead of a fixed value, lets the cell hold
// menu, status or blank text.
TEST_P(OutsideCanvas, NeitherPaintsNorErases) {
  const OutsideCase& c = GetParam();
  Choose(c.rows);
  device_.MoveTo(1, 2);
  EXPECT_EQ(Run(), End::kWaiting);
  // A copy, because At returns a reference into the console's screen and the second run draws
  // there again.
  const console::Cell before = At(c.column, c.row);

  console::ScriptedDevice clicking;
  const zktest::ScopedAttach attached(clicking);
  clicking.Keys(c.rows == 50 ? "1" : "2");
  clicking.MoveTo(1, 2);
  clicking.Click(c.column, c.row, c.button);
  // Ends on the cell where the first run ended, so that text depending on the pointer position is
  // the same in both screens.
  clicking.MoveTo(1, 2);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_TRUE(GridsEmpty());
  EXPECT_EQ(At(c.column, c.row), before);
}

// The cases lie just past an edge: row 1, the last row of the layout, or column 80. Left and right
// are both tried because painting and erasing are separate actions.
INSTANTIATE_TEST_SUITE_P(
    Cells, OutsideCanvas,
    ::testing::Values(OutsideCase{25, 20, 1, kLeft}, OutsideCase{25, 20, 25, kLeft},
                      OutsideCase{25, 80, 10, kLeft}, OutsideCase{25, 80, 10, kRight},
                      OutsideCase{25, 20, 1, kRight}, OutsideCase{50, 20, 50, kLeft},
                      OutsideCase{50, 80, 30, kLeft}, OutsideCase{50, 80, 49, kRight},
                      OutsideCase{50, 5, 50, kRight}),
    zktest::PrintedName());

using Drawing = EditorSession;

// A jump between two reports is not filled in: from (4,4) to (6,5) the cell (5,4) stays blank, and
// so does (6,6) between (6,5) and (6,7). The release repeats the last cell, so the count stays at
// four.
TEST_F(Drawing, DragLeavesATrailOfTheCellsUnderThePointer) {
  Choose(25);
  device_.Press(3, 4);
  device_.MoveTo(4, 4);
  device_.MoveTo(6, 5);
  device_.MoveTo(6, 7);
  device_.Release(6, 7);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  for (const auto& [column, row] : {std::pair{3, 4}, {4, 4}, {6, 5}, {6, 7}}) {
    EXPECT_EQ(editor::State.Picture25.At(column, row), 27) << column << "," << row;
    EXPECT_EQ(At(column, row).ch, 219);
  }
  EXPECT_EQ(NonZeroCells(editor::State.Picture25), 4);
  EXPECT_EQ(At(5, 4).ch, ' ');
  EXPECT_EQ(At(6, 6).ch, ' ');
}

// A drag of random steps, diagonal ones among them, on the 25-row canvas: the cells a pointer
// was reported on, in order, from a fixed seed.
std::vector<std::pair<int, int>> RandomDrag(unsigned seed, int steps) {
  // The walk starts in mid-canvas and the result has steps + 1 cells. With seed 1 the generator
  // gives 16838 and then 38526, which modulo 3 are 2 and 0, so dx is 1, dy is -1 and the second
  // cell is (41,11).
  std::vector<std::pair<int, int>> cells{{40, 12}};
  unsigned state = seed;
  const auto next = [&state](int range) {
    // Unsigned arithmetic wraps by definition. The upper bits are used below because the low bits
    // of such a generator repeat after short periods.
    state = state * 1103515245U + 12345U;
    return static_cast<int>((state >> 16) % static_cast<unsigned>(range));
  };
  for (int step = 0; step < steps; ++step) {
    auto [column, row] = cells.back();
    const int dx = next(3) - 1;
    const int dy = next(3) - 1;
    // A step of (0,0) is turned into one to the right so that the pointer moves. The clamps stay
    // one cell inside the canvas. At column 78 such a step still ends where it began, which does
    // no harm because the test compares sets.
    column = std::clamp(column + (dx == 0 && dy == 0 ? 1 : dx), 2, 78);
    row = std::clamp(row + dy, 3, 23);
    cells.emplace_back(column, row);
  }
  return cells;
}

std::string CellList(const std::vector<std::pair<int, int>>& cells) {
  std::string text;
  for (const auto& [column, row] : cells) {
    text += "(" + std::to_string(column) + "," + std::to_string(row) + ") ";
  }
  return text;
}

// Each pair of readings (X, then Y) sees one report: a diagonal step never paints the cell of the
// new column and the old row, or the other way round. The reports arrive one per wait, or all in
// one read of the terminal.
TEST_F(Drawing, DiagonalDragsPaintOnlyTheReportedCells) {
  for (const bool together : {false, true}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE((together ? "together, seed " : "one per wait, seed ") + std::to_string(seed));
      console::ScriptedDevice device;
      zktest::ScopedAttach attached(device);
      device.Keys("2");
      const auto cells = RandomDrag(seed, 200);
      std::vector<console::MouseReport> reports;
      // Scripts the report at once or collects it; the collected ones reach the device in a single
      // Reports call, after the release and before the closing move.
      const auto report = [&](console::MouseReport::Kind kind, std::pair<int, int> cell) {
        console::MouseReport r;
        r.kind = kind;
        r.column = cell.first;
        r.row = cell.second;
        if (together) {
          reports.push_back(r);
        } else {
          device.Report(r);
        }
      };
      report(console::MouseReport::Kind::kPress, cells.front());
      for (std::size_t i = 1; i < cells.size(); ++i) {
        report(console::MouseReport::Kind::kMotion, cells[i]);
      }
      report(console::MouseReport::Kind::kRelease, cells.back());
      if (together) device.Reports(reports);
      device.MoveTo(30, 1);
      EXPECT_EQ(Run(), End::kWaiting);

      // The walk can cross itself, so repeated cells collapse here. std::set also gives the sorted
      // order that set_difference requires.
      std::set<std::pair<int, int>> reported(cells.begin(), cells.end());
      std::set<std::pair<int, int>> painted;
      // Scans the whole grid, with row 1, row 25 and column 80, so a paint outside the canvas
      // counts as extra too.
      for (int column = 1; column <= 80; ++column) {
        for (int row = 1; row <= 25; ++row) {
          if (editor::State.Picture25.At(column, row) != 0) painted.emplace(column, row);
        }
      }
      std::vector<std::pair<int, int>> extra;
      std::vector<std::pair<int, int>> missing;
      std::set_difference(painted.begin(), painted.end(), reported.begin(), reported.end(),
                          std::back_inserter(extra));
      std::set_difference(reported.begin(), reported.end(), painted.begin(), painted.end(),
                          std::back_inserter(missing));
      EXPECT_EQ(CellList(extra), "") << "painted, never reported";
      EXPECT_EQ(CellList(missing), "") << "reported, not painted";
    }
  }
}

// The script stops before the release, which separates the two halves of an erase: the press
// clears the grid, while the screen still shows the painted block.
TEST_F(Drawing, EraseClearsTheGridCellAtThePress) {
  Choose(50);
  Click(10, 5);
  device_.Press(10, 5, kRight);
  EXPECT_EQ(Run(), End::kWaiting);  // the button is still held
  EXPECT_EQ(editor::State.Picture50.At(10, 5), 0);
  EXPECT_EQ(At(10, 5), (console::Cell{219, 0x07}));
}

// A right drag does not erase along its way: (11,5) keeps code 27 and (12,6) stays blank. The
// release happens on (12,6), yet the black block appears at (10,5), where the press was.
TEST_F(Drawing, EraseDrawsABlackBlockAtTheReleaseOnTheFirstCellOnly) {
  Choose(50);
  Click(10, 5);
  Click(11, 5);
  device_.Press(10, 5, kRight);
  device_.MoveTo(11, 5);
  device_.MoveTo(12, 6);
  device_.Release(12, 6, kRight);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_EQ(editor::State.Picture50.At(10, 5), 0);
  EXPECT_EQ(At(10, 5), (console::Cell{219, 0x00}));
  EXPECT_EQ(editor::State.Picture50.At(11, 5), 27);
  EXPECT_EQ(At(11, 5), (console::Cell{219, 0x07}));
  EXPECT_EQ(At(12, 6), (console::Cell{' ', 0x07}));
  EXPECT_EQ(NonZeroCells(editor::State.Picture25), 0);
  EXPECT_EQ(At(1, 50).attr, 0x07);  // the readout is back in the pen colour
}

// Attribute 0x00 is black on black, so the cell looks blank but holds character 219 instead of a
// space.
TEST_F(Drawing, ErasingAnEmptyCellDrawsTheBlockToo) {
  Choose(25);
  Click(20, 20, kRight);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_TRUE(GridsEmpty());
  EXPECT_EQ(At(20, 20), (console::Cell{219, 0x00}));
}

// Clicks a field `count` times with one button.
void ClickField(console::ScriptedDevice& device, int column, int button, int count) {
  for (int i = 0; i < count; ++i) device.Click(column, 1, button);
}

// The two fields of the status line that step the pen: a left click steps up, a right click
// down, and each wraps at its ends.
enum class PenField : std::uint8_t { kColour, kPattern };

struct PenFieldCase {
  PenField field;
  int button;
  int clicks;
  int value;  // the colour, or the pattern number
  friend void PrintTo(const PenFieldCase& c, std::ostream* out) {
    *out << ButtonName(c.button) << " " << c.clicks << " times gives "
         << (c.field == PenField::kColour ? "colour " : "pattern ") << c.value;
  }
};

class PenFields : public EditorSession, public ::testing::WithParamInterface<PenFieldCase> {
 protected:
  // The pen's colour, and the field showing it in that colour between grey neighbours.
  void ExpectColour(int colour) {
    EXPECT_EQ(editor::State.PenColour, colour);
    char shown[16];
    // %2d pads one-digit colours, so the text has eight characters for 1 to 15 and fills columns
    // 26 to 33.
    std::snprintf(shown, sizeof shown, "Farbe %2d", colour);
    EXPECT_EQ(Text(26, 1, 8), shown);
    for (int column = 26; column <= 33; ++column) EXPECT_EQ(At(column, 1).attr, colour);
    for (int column : {1, 25, 34, 60, 77}) EXPECT_EQ(At(column, 1).attr, 0x07) << column;
  }
  // The pen's pattern and glyph, and the field showing the glyph.
  void ExpectPattern(int selector) {
    // The selector indexes PatternTable directly, without subtracting 1; selector 12 gives glyph
    // 185.
    const std::uint8_t glyph = picture::PatternTable[static_cast<std::size_t>(selector)];
    EXPECT_EQ(editor::State.PenSelector, selector);
    // The two agree here because no load took place; after a load PenSelector can still be 2 while
    // painting uses pattern 1.
    EXPECT_EQ(editor::State.PenPattern, selector);
    EXPECT_EQ(editor::State.PenGlyph, glyph);
    EXPECT_EQ(Text(53, 1, 8), "Muster " + std::string(1, static_cast<char>(glyph)));
  }
};

TEST_P(PenFields, StepAndWrapThePen) {
  const PenFieldCase& c = GetParam();
  const bool colour = c.field == PenField::kColour;
  Choose(25);
  ClickField(device_, colour ? kColourColumn : kPatternColumn, c.button, c.clicks);
  EXPECT_EQ(Run(), End::kWaiting);

  if (colour) {
    ExpectColour(c.value);
  } else {
    ExpectPattern(c.value);
  }
}

constexpr PenField kColour = PenField::kColour;
constexpr PenField kPattern = PenField::kPattern;

// The pen starts at colour 7 and pattern 1. Colours run from 1 to 15 and skip 0: nine left clicks
// go through 8 to 15 and then to 1, and fifteen return to 7. Patterns run from 1 to 12, so one
// right click from 1 gives 12.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PenFields,
    ::testing::Values(PenFieldCase{kColour, kLeft, 1, 8}, PenFieldCase{kColour, kLeft, 8, 15},
                      PenFieldCase{kColour, kLeft, 9, 1}, PenFieldCase{kColour, kLeft, 15, 7},
                      PenFieldCase{kColour, kRight, 6, 1}, PenFieldCase{kColour, kRight, 7, 15},
                      PenFieldCase{kColour, kRight, 15, 7}, PenFieldCase{kPattern, kLeft, 1, 2},
                      PenFieldCase{kPattern, kLeft, 11, 12}, PenFieldCase{kPattern, kLeft, 12, 1},
                      PenFieldCase{kPattern, kRight, 1, 12}, PenFieldCase{kPattern, kRight, 11, 2},
                      PenFieldCase{kPattern, kRight, 12, 1}),
    zktest::PrintedName());

// One right click wraps pattern 1 to 12 and eight left clicks raise colour 7 to 15. The code is 12
// * 20 + 15 = 255, the most a std::uint8_t holds.
TEST_F(Drawing, LargestPatternAndColourPaint255) {
  Choose(25);
  ClickField(device_, kPatternColumn, kRight, 1);
  ClickField(device_, kColourColumn, kLeft, 8);
  Click(40, 12);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::State.Picture25.At(40, 12), 255);
  EXPECT_EQ(At(40, 12), (console::Cell{185, 0x0F}));
  EXPECT_EQ(At(1, 25).attr, 0x0F);  // readout in the pen colour after a paint
}

// Three left clicks make pattern 4 and two right clicks make colour 5, so the cell goes from 27 to
// 85.
TEST_F(Drawing, PaintingReplacesAnotherCode) {
  Choose(25);
  Click(40, 12);
  ClickField(device_, kPatternColumn, kLeft, 3);
  ClickField(device_, kColourColumn, kRight, 2);
  Click(40, 12);
  device_.MoveTo(30, 1);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(editor::State.Picture25.At(40, 12), 4 * 20 + 5);
  EXPECT_EQ(At(40, 12), (console::Cell{178, 0x05}));
}

// The colour of the pattern field's write: whatever the last action left.
struct PatternColourCase {
  const char* name;
  std::function<void(console::ScriptedDevice&)> before;
  std::uint8_t attr;
  friend void PrintTo(const PatternColourCase& c, std::ostream* out) { *out << c.name; }
};

class PatternColour : public EditorSession,
                      public ::testing::WithParamInterface<PatternColourCase> {};

TEST_P(PatternColour, IsTheColourLastSet) {
  Choose(25);
  GetParam().before(device_);
  ClickField(device_, kPatternColumn, kLeft, 1);
  EXPECT_EQ(Run(), End::kWaiting);
  for (int column = 53; column <= 60; ++column) EXPECT_EQ(At(column, 1).attr, GetParam().attr);
  EXPECT_EQ(At(52, 1).attr, 0x07);
}

// Takes the pen from colour 7 to 8, then cancels a load with QQ, which puts the drawing colour at
// 7 while the pen stays at 8. The load click is on row 25, so this fits the 25-row layout only.
void ColourThenCancelledLoad(console::ScriptedDevice& device) {
  device.Click(kColourColumn, 1);
  device.Click(kLoadColumn, 25);
  device.Keys("QQ\r");
}

// The pen has colour 8 in the last four cases, but after the load alone the field is drawn in 7; a
// paint or an erase brings the drawing colour back to 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternColour,
    ::testing::Values(PatternColourCase{"AfterStartUp", [](console::ScriptedDevice&) {}, 0x07},
                      PatternColourCase{
                          "AfterColour",
                          [](console::ScriptedDevice& d) { d.Click(kColourColumn, 1); }, 0x08},
                      PatternColourCase{"AfterLoad", ColourThenCancelledLoad, 0x07},
                      PatternColourCase{"AfterLoadAndPaint",
                                        [](console::ScriptedDevice& d) {
                                          ColourThenCancelledLoad(d);
                                          d.Click(30, 10);
                                        },
                                        0x08},
                      PatternColourCase{"AfterLoadAndErase",
                                        [](console::ScriptedDevice& d) {
                                          ColourThenCancelledLoad(d);
                                          d.Click(30, 10, kRight);
                                        },
                                        0x08}),
    CaseName());

}  // namespace
}  // namespace editor_test
