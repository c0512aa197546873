// The emulated PC console, cell by cell: modes, windows, cursor, writing, wrapping, scrolling,
// colours, the keyboard buffer and the mouse driver with its settle rule.
#include "console/model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "console/testing/screen_text.h"
#include "tests/console/printers.h"

namespace {

using console::Cell;
using console::Model;
using console::MouseReport;
using console::MouseState;

// Fills the whole screen with one character in the start-up attribute.
void Fill(Model& model, char ch) {
  // MoveCursor counts from the window's corner and WriteChar uses the current colour, so call this
  // before a test sets a window or a colour.
  for (int row = 1; row <= model.Rows(); ++row) {
    model.MoveCursor(1, row);
    // Stops one short of the right edge. A character in column 80 would wrap, and in the last row
    // that would scroll the screen, so column 80 stays blank and the tests expect 79 characters
    // and a space.
    for (int column = 1; column < console::kColumns; ++column) {
      model.WriteChar(static_cast<std::uint8_t>(ch));
    }
  }
  model.MoveCursor(1, 1);
}

// Part of a screen row as text.
std::string Text(const Model& model, int column, int row, int length) {
  // Columns count from 1 and string positions from 0, hence the subtraction: column 73 with length
  // 5 gives columns 73 to 77.
  return console::RowText(model, row)
      .substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

// Edges are screen cells counted from 1 and both ends belong to the window, so {7, 7, 7, 7} is a
// single cell.
struct Window {
  int left, top, right, bottom;
};

void ExpectWindow(const Model& model, Window window) {
  EXPECT_EQ(model.WindowLeft(), window.left);
  EXPECT_EQ(model.WindowTop(), window.top);
  EXPECT_EQ(model.WindowRight(), window.right);
  EXPECT_EQ(model.WindowBottom(), window.bottom);
}

// Takes screen coordinates, while MoveCursor takes window-relative ones. In a window whose corner
// is (5, 3), moving to (4, 2) is expected here as (8, 4).
void ExpectCursor(const Model& model, int column, int row) {
  EXPECT_EQ(model.CursorColumn(), column);
  EXPECT_EQ(model.CursorRow(), row);
}

// ---- Modes and the start-up state -------------------------------------------------------------

TEST(ModelMode, StartUpState) {
  for (const int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    const Model model(rows);
    EXPECT_EQ(model.Rows(), rows);
    ExpectWindow(model, {1, 1, 80, rows});
    ExpectCursor(model, 1, 1);
    EXPECT_EQ(model.Attribute(), 0x07);
    EXPECT_FALSE(model.HasKey());
    EXPECT_FALSE(model.MouseShown());
    EXPECT_EQ(model.Mouse(), MouseState{});
    EXPECT_FALSE(model.MouseIdle());  // the program reads a while before it may block
    for (int row = 1; row <= rows; ++row)
      EXPECT_EQ(console::RowText(model, row), std::string(80, ' '));
  }
}

TEST(ModelMode, RowsOfEveryModeValue) {
  struct Case {
    int mode;
    int rows;
  };
  // Only the bit of value 256 decides the height. 512 + 3 lacks it and gives 25 rows, 512 + 256 +
  // 3 has it and gives 50. In -1 every bit is set, so 50, and in INT_MIN only the sign bit, so 25.
  const Case cases[] = {{3, 25},   {259, 50},     {0, 25},       {7, 25},
                        {256, 50}, {256 + 7, 50}, {512 + 3, 25}, {512 + 256 + 3, 50},
                        {-1, 50},  {INT_MIN, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Starts in the other height, so a mode call that did nothing would fail the row check.
    Model model(c.rows == 25 ? 50 : 25);
    model.SetTextMode(c.mode);
    EXPECT_EQ(model.Rows(), c.rows);
    ExpectWindow(model, {1, 1, 80, c.rows});
  }
}

TEST(ModelMode, SwitchClearsScreenAndResetsWindowCursorAndColour) {
  Model model(25);
  // Text, colour, window and cursor are all moved off their start-up values first, otherwise the
  // checks after the switch would hold without any reset.
  Fill(model, 'X');
  model.SetTextColour(0x8C);
  model.SetWindow(10, 5, 20, 8);
  model.MoveCursor(3, 2);
  model.SetTextMode(console::kMode50);
  ExpectWindow(model, {1, 1, 80, 50});
  ExpectCursor(model, 1, 1);
  EXPECT_EQ(model.Attribute(), 0x07);
  for (int row = 1; row <= 50; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT ends the test at the first wrong cell, where EXPECT could print up to 4000
      // failures.
      ASSERT_EQ(model.At(column, row), (Cell{' ', 0x07})) << column << "," << row;
    }
  }
}

TEST(ModelMode, CellsOutsideTheScreenReadAsBlanks) {
  Model model(25);
  Fill(model, 'X');
  // Four cells lie one step beyond each edge. The last, (80, 50), exists on a 50-row screen but
  // not on this one, so the limit has to follow the current mode.
  for (const auto& [column, row] :
       std::vector<std::pair<int, int>>{{0, 1}, {81, 1}, {1, 0}, {1, 26}, {80, 50}}) {
    EXPECT_EQ(model.At(column, row), (Cell{' ', 0x07})) << column << "," << row;
  }
  EXPECT_EQ(console::RowText(model, 26), std::string(80, ' '));
}

// ---- Window and cursor ------------------------------------------------------------------------

TEST(ModelWindow, InvalidRectanglesAreIgnored) {
  struct Case {
    Window window;
    int rows;
  };
  // Covers a zero left or top, edges in the wrong order, a right or bottom edge one too far, and a
  // rectangle in order but wholly off the screen. The 50-row rectangle fails only because the
  // model has 25 rows, and there 51 is tried against 50.
  const Case cases[] = {
      {{0, 1, 80, 25}, 25},   {{1, 0, 80, 25}, 25}, {{11, 1, 10, 25}, 25}, {{1, 6, 80, 5}, 25},
      {{1, 1, 81, 25}, 25},   {{1, 1, 80, 26}, 25}, {{1, 1, 80, 50}, 25},  {{1, 1, 80, 51}, 50},
      {{-5, -5, 10, 10}, 25}, {{81, 1, 81, 1}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.left << "," << c.window.top << "," << c.window.right
                                    << "," << c.window.bottom);
    Model model(c.rows);
    model.SetWindow(5, 3, 30, 10);
    // Puts the cursor at screen cell (8, 4), away from the window's corner. A rejected call that
    // still sent the cursor home would show up as (5, 3).
    model.MoveCursor(4, 2);
    model.SetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    ExpectWindow(model, {5, 3, 30, 10});
    ExpectCursor(model, 8, 4);
  }
}

TEST(ModelWindow, ValidRectangleMovesCursorToItsTopLeft) {
  // Includes a one-row window and two of a single cell: equal edges are valid, only reversed ones
  // are refused.
  const Window cases[] = {
      {1, 1, 80, 25}, {63, 25, 75, 25}, {1, 2, 80, 24}, {80, 25, 80, 25}, {7, 7, 7, 7}};
  for (const Window& w : cases) {
    Model model(25);
    model.MoveCursor(40, 12);
    model.SetWindow(w.left, w.top, w.right, w.bottom);
    ExpectWindow(model, w);
    ExpectCursor(model, w.left, w.top);
  }
  Model tall(50);
  tall.SetWindow(1, 1, 80, 50);
  ExpectWindow(tall, {1, 1, 80, 50});
}

TEST(ModelCursor, MovesWindowRelativeAndIgnoresCellsOutside) {
  struct Case {
    int column, row;
    int screen_column, screen_row;  // expected; (14, 6) means unchanged
  };
  // The window is 11 columns by 4 rows, so (11, 4) is its last cell, screen (20, 8), while (12, 1)
  // and (1, 5) are one step out. (80, 25) is a cell of the screen but not of the window, so it is
  // ignored too.
  const Case cases[] = {
      {1, 1, 10, 5},  {11, 4, 20, 8}, {3, 2, 12, 6},   {0, 1, 14, 6},   {1, 0, 14, 6},
      {12, 1, 14, 6}, {1, 5, 14, 6},  {-1, -1, 14, 6}, {80, 25, 14, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    Model model(25);
    model.SetWindow(10, 5, 20, 8);
    // Lands on screen (14, 6), from 10 + 5 - 1 and 5 + 2 - 1. An ignored move must leave the
    // cursor there and not clamp it to the nearest edge.
    model.MoveCursor(5, 2);
    model.MoveCursor(c.column, c.row);
    ExpectCursor(model, c.screen_column, c.screen_row);
  }
}

// ---- Clearing ---------------------------------------------------------------------------------

TEST(ModelClear, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
  Model model(25);
  Fill(model, 'X');
  model.SetWindow(3, 3, 5, 4);
  // The cursor starts at screen (4, 4), so finding it at (3, 3) afterwards shows that clearing
  // also sends it to the window's corner.
  model.MoveCursor(2, 2);
  model.SetTextColour(4);
  model.ClearWindow();
  ExpectCursor(model, 3, 3);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= 3 && column <= 5 && row >= 3 && row <= 4;
      const std::uint8_t outside = column == 80 ? ' ' : 'X';  // Fill leaves column 80 blank
      const Cell expected = inside ? Cell{' ', 0x04} : Cell{outside, 0x07};
      ASSERT_EQ(model.At(column, row), expected) << column << "," << row;
    }
  }
}

TEST(ModelClear, ClearToLineEndBlanksFromCursorToWindowEdge) {
  Model model(25);
  Fill(model, 'X');
  model.SetWindow(3, 2, 10, 4);
  model.MoveCursor(4, 2);  // screen column 6, row 3
  model.SetTextColour(0x8E);
  model.ClearToLineEnd();
  ExpectCursor(model, 6, 3);
  // Columns 1 to 5 stay, 6 to 10 are blanked, and 11 and 12 lie beyond the window's right edge and
  // keep their text.
  EXPECT_EQ(Text(model, 1, 3, 12), "XXXXX     XX");
  for (int column = 6; column <= 10; ++column) EXPECT_EQ(model.At(column, 3).attr, 0x8E);
  EXPECT_EQ(model.At(5, 3).attr, 0x07);
  EXPECT_EQ(console::RowText(model, 2), std::string(79, 'X') + " ");
  EXPECT_EQ(console::RowText(model, 4), std::string(79, 'X') + " ");
}

TEST(ModelClear, ClearToLineEndAtTheRightColumnBlanksOneCell) {
  Model model(25);
  Fill(model, 'X');
  model.SetWindow(63, 25, 75, 25);
  // The window spans columns 63 to 75, so its 13th column is screen column 75. Only that cell may
  // turn blank, and the cursor must not wrap.
  model.MoveCursor(13, 1);
  model.ClearToLineEnd();
  EXPECT_EQ(Text(model, 73, 25, 5), "XX XX");
  ExpectCursor(model, 75, 25);
}

// ---- Colour -----------------------------------------------------------------------------------

TEST(ModelColour, ForegroundAndBlinkFromTheLowEightBits) {
  struct Case {
    int colour;
    std::uint8_t attr;
  };
  // The low four bits are the foreground. Bit 4 alone turns blink on (16 gives 0x80), and so does
  // bit 7 in the 0x8A set below. Bits from 8 up are dropped: 0x110 gives 0x80 and 0x10F gives
  // 0x0F.
  const Case cases[] = {{7, 0x07},     {15, 0x0F},    {16, 0x80},  {0, 0x00},
                        {31, 0x8F},    {252, 0x8C},   {255, 0x8F}, {256 + 7, 0x07},
                        {0x1FF, 0x8F}, {0x110, 0x80}, {-1, 0x8F},  {0x10F, 0x0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    Model model(25);
    model.SetTextColour(0x8A);  // a blinking colour first: the blink bit must also clear
    model.SetTextColour(c.colour);
    EXPECT_EQ(model.Attribute(), c.attr);
    model.WriteChar('A');
    EXPECT_EQ(model.At(1, 1), (Cell{'A', c.attr}));
  }
}

// ---- Writing, wrapping and scrolling ----------------------------------------------------------

TEST(ModelWrite, EveryByteIsAGlyph) {
  Model model(25);
  // Built from a list of characters because a string literal would end at the zero byte. Bell,
  // backspace, line feed, carriage return and escape must each take one cell and have no control
  // effect.
  const std::string bytes = {'\x07', '\x08', '\x0A', '\x0D', '\x00', '\xFF', '\x1B', 'A'};
  model.WriteText(bytes);
  EXPECT_EQ(Text(model, 1, 1, 8), bytes);
  ExpectCursor(model, 9, 1);
  EXPECT_EQ(console::RowText(model, 2), std::string(80, ' '));
}

TEST(ModelWrite, WrapInAOneRowWindowBlanksItAtOnce) {
  Model model(25);
  Fill(model, 'X');
  model.SetWindow(63, 25, 75, 25);
  model.ClearToLineEnd();
  // The window is 13 columns wide, so twelve characters fill 63 to 74 and leave the cursor waiting
  // on 75.
  model.WriteText("ABCDEFGHIJKL");  // 12 characters: the cursor reaches the right column
  EXPECT_EQ(Text(model, 62, 25, 15), "XABCDEFGHIJKL X");
  ExpectCursor(model, 75, 25);
  // Wrapping happens as the last column is written, not when the next character arrives. With one
  // row the wrap scrolls at once, so the M is never seen and the whole field goes blank.
  model.WriteChar('M');  // the 13th fills the field and scrolls the one-row window
  EXPECT_EQ(Text(model, 62, 25, 15), "X             X");
  ExpectCursor(model, 63, 25);
  model.WriteText("NO");
  EXPECT_EQ(Text(model, 62, 25, 15), "XNO           X");
  EXPECT_EQ(console::RowText(model, 24), std::string(79, 'X') + " ");
}

TEST(ModelWrite, WrapAndScrollStayInsideTheWindow) {
  Model model(25);
  Fill(model, 'X');
  model.SetWindow(2, 2, 4, 3);
  model.ClearWindow();
  // The window holds two rows of three. "abc" fills the first, "def" fills the second, and the f
  // wraps and scrolls: abc is lost, def moves up and g starts the empty row.
  model.WriteText("abcdefg");
  EXPECT_EQ(Text(model, 1, 1, 5), "XXXXX");
  EXPECT_EQ(Text(model, 1, 2, 5), "XdefX");
  EXPECT_EQ(Text(model, 1, 3, 5), "Xg  X");
  EXPECT_EQ(Text(model, 1, 4, 5), "XXXXX");
  ExpectCursor(model, 3, 3);
}

TEST(ModelWrite, WritingIntoTheLastCellOfTheScreenScrollsIt) {
  Model model(25);
  for (int row = 1; row <= 25; ++row) {
    model.MoveCursor(1, row);
    // Marks the rows A to Y in column 1, so after the scroll the letters tell which row ended up
    // where.
    model.WriteChar(static_cast<std::uint8_t>('A' + row - 1));
  }
  model.MoveCursor(80, 25);
  model.SetTextColour(2);
  model.WriteChar('Z');
  ExpectCursor(model, 1, 25);
  EXPECT_EQ(model.At(1, 1).ch, 'B');   // row 1 scrolled away
  EXPECT_EQ(model.At(1, 24).ch, 'Y');  // the former last row
  EXPECT_EQ(model.At(80, 24), (Cell{'Z', 0x02}));
  // The row brought in by the scroll takes the colour current at that moment, 2, and not the 0x07
  // of the row it replaces.
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(model.At(column, 25), (Cell{' ', 0x02}));
}

TEST(ModelWrite, LineEndMovesToTheNextRowAndScrollsAtTheBottom) {
  Model model(25);
  model.SetWindow(10, 10, 20, 11);
  model.WriteText("ab");
  model.WriteLineEnd();
  ExpectCursor(model, 10, 11);
  model.WriteText("cd");
  model.SetTextColour(5);
  // The cursor is already in the window's bottom row, so this one scrolls: "cd" moves up to row
  // 10, "ab" is lost, and the new row is blank in colour 5.
  model.WriteLineEnd();
  ExpectCursor(model, 10, 11);
  EXPECT_EQ(Text(model, 10, 10, 3), "cd ");
  EXPECT_EQ(Text(model, 10, 11, 11), std::string(11, ' '));
  EXPECT_EQ(model.At(10, 11).attr, 0x05);
  // Column 9 lies just left of the window, so the new row's colour must not reach it.
  EXPECT_EQ(model.At(9, 11).attr, 0x07);
}

TEST(ModelWrite, IntegersRightAlignedInTheirWidth) {
  struct Case {
    long value;
    int width;
    std::string text;
  };
  // Width is a minimum: short numbers are padded on the left, the sign counts towards the width,
  // and longer numbers are written whole. A width of zero or less pads nothing. The LONG_MIN and
  // LONG_MAX texts assume a 64-bit long.
  const Case cases[] = {
      {42, 5, "   42"},
      {-42, 5, "  -42"},
      {12345, 3, "12345"},
      {-7, 0, "-7"},
      {0, 1, "0"},
      {0, 3, "  0"},
      {5, -3, "5"},
      {-123, 4, "-123"},
      {LONG_MIN, 1, "-9223372036854775808"},
      {LONG_MAX, 20, " 9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Model model(25);
    model.WriteInt(c.value, c.width);
    // Compares one cell more than the text, so a stray character written after the number would
    // also fail.
    EXPECT_EQ(Text(model, 1, 1, static_cast<int>(c.text.size()) + 1), c.text + " ");
    ExpectCursor(model, static_cast<int>(c.text.size()) + 1, 1);
  }
}

TEST(ModelWrite, EraseBackWithinTheWindow) {
  struct Case {
    int column, row;    // window-relative cursor before
    int erased_column;  // screen cell blanked, 0 for none
    int erased_row;
  };
  // Window columns 10-14, rows 5-6.
  const Case cases[] = {{3, 1, 11, 5}, {1, 2, 14, 5}, {1, 1, 0, 0}, {5, 2, 13, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    Model model(25);
    Fill(model, 'X');
    model.SetWindow(10, 5, 14, 6);
    model.MoveCursor(c.column, c.row);
    const int before_column = model.CursorColumn();
    const int before_row = model.CursorRow();
    model.SetTextColour(3);
    model.EraseBack();
    if (c.erased_column == 0) {
      ExpectCursor(model, before_column, before_row);
      // Row 5 from column 9 to 15 covers the window's first row and one cell on each side, so a
      // step back out of the window would be noticed.
      EXPECT_EQ(Text(model, 9, 5, 7), "XXXXXXX");
      continue;
    }
    ExpectCursor(model, c.erased_column, c.erased_row);
    EXPECT_EQ(model.At(c.erased_column, c.erased_row), (Cell{' ', 0x03}));
  }
}

TEST(ModelWrite, GenerationChangesWithEveryVisibleChange) {
  Model model(25);
  auto generation = model.Generation();
  // Each call also takes the present generation as the new base, so every check covers only the
  // step just before it.
  const auto changed = [&] {
    const bool result = model.Generation() != generation;
    generation = model.Generation();
    return result;
  };
  model.WriteChar('a');
  EXPECT_TRUE(changed());
  model.ClearWindow();
  EXPECT_TRUE(changed());
  model.MoveCursor(5, 5);
  EXPECT_TRUE(changed());
  model.MouseShow();
  EXPECT_TRUE(changed());
  // Nothing happened since the last call, so the generation must stand still: asking for it is not
  // itself a change.
  EXPECT_FALSE(changed());
}

// The rows whose cells changed after generation `since`.
std::vector<int> RowsChangedSince(const Model& model, std::uint64_t since) {
  std::vector<int> rows;
  for (int row = 1; row <= model.Rows(); ++row) {
    // Strictly greater, because a row last changed at generation `since` is already known to
    // whoever noted that generation.
    if (model.RowChangedAt(row) > since) rows.push_back(row);
  }
  return rows;
}

std::vector<int> RowRange(int first, int last) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row) rows.push_back(row);
  return rows;
}

// The damage record names exactly the rows whose cells a change touched: a renderer that
// compares only those misses nothing and does no more work than the change needs.
TEST(ModelWrite, DamageRecordHoldsTheRowsEachChangeTouched) {
  struct Case {
    const char* name;
    // Plain function pointers are enough because the lambdas below capture nothing. All they need
    // goes through the model.
    void (*prepare)(Model&);
    void (*change)(Model&);
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"a character",
       [](Model& m) { m.MoveCursor(3, 7); },
       [](Model& m) { m.WriteChar('x'); },
       {7}},
      {"a character that scrolls its window",
       [](Model& m) { m.SetWindow(1, 20, 80, 22); },
       [](Model& m) {
         // The window's row 3 is screen row 22, and a character in its last column wraps and
         // scrolls. Rows 20 and 21 receive the text from below, so all three count as changed and
         // not just the one written.
         m.MoveCursor(80, 3);
         m.WriteChar('x');
       },
       {20, 21, 22}},
      {"a line end at the window's bottom",
       [](Model& m) { m.SetWindow(5, 10, 30, 12); },
       [](Model& m) {
         m.MoveCursor(1, 3);
         m.WriteLineEnd();
       },
       {10, 11, 12}},
      {"clearing a window",
       [](Model& m) { m.SetWindow(2, 4, 9, 6); },
       [](Model& m) { m.ClearWindow(); },
       {4, 5, 6}},
      {"clearing to the line end",
       [](Model& m) { m.MoveCursor(40, 9); },
       [](Model& m) { m.ClearToLineEnd(); },
       {9}},
      {"erasing back over a row start",
       [](Model& m) { m.MoveCursor(1, 5); },
       [](Model& m) { m.EraseBack(); },
       {4}},
      {"cursor, colour and mouse",
       [](Model&) {},
       [](Model& m) {
         m.MoveCursor(10, 10);
         m.SetTextColour(12);
         m.SetWindow(1, 1, 40, 10);
         m.MouseShow();
         m.QueueMouse({MouseReport::Kind::kMotion, 0, 30, 20});
         // One reading more than a settle run, so the queued motion is applied and settles within
         // the change. None of these steps alters a cell, so no row may be reported.
         for (int i = 0; i <= console::kMouseSettleReads; ++i) m.ReadMouse();
       },
       {}},
      {"a text mode", [](Model&) {}, [](Model& m) { m.SetTextMode(console::kMode50); },
       RowRange(1, 50)},
  };
  for (const Case& c : cases) {
    Model model(25);
    c.prepare(model);
    // Taken after prepare, so the rows touched by setting up the case stay out of the result.
    const std::uint64_t since = model.Generation();
    // Must be copied before the next line asks for the rows. The copy then has no record kept from
    // `since` and has to find its answer by looking through the rows.
    const Model unprimed = model;
    model.RowsChangedAfter(since);  // the record kept from here, as a renderer primes it
    c.change(model);
    EXPECT_EQ(RowsChangedSince(model, since), c.rows) << c.name;
    // The bits kept up to date by the changes, and those found by looking through the rows for a
    // generation asked for the first time, say the same.
    std::uint64_t bits = 0;
    // Row 1 is bit 0, so rows 20 to 22 give bits 19 to 21. The tallest screen has 50 rows, which
    // fits in 64 bits.
    for (const int row : c.rows) bits |= std::uint64_t{1} << (row - 1);
    EXPECT_EQ(model.RowsChangedAfter(since), bits) << c.name;
    Model fresh = unprimed;
    c.change(fresh);
    EXPECT_EQ(fresh.RowsChangedAfter(since), bits) << c.name;
    // Asked from the present generation, nothing is newer, so the mask must be empty even right
    // after a change.
    EXPECT_EQ(model.RowsChangedAfter(model.Generation()), 0U) << c.name;
  }
}

TEST(ModelWrite, EveryCopyOfAModelHasItsOwnIdentity) {
  Model model(25);
  Model copy = model;
  EXPECT_NE(copy.Identity(), model.Identity());
  const std::uint64_t before = model.Identity();
  // Assignment has to give a fresh identity too. If it kept the old one, a model whose contents
  // were replaced would look like the one seen before.
  model = copy;
  EXPECT_NE(model.Identity(), before);
  EXPECT_NE(model.Identity(), copy.Identity());
}

// ---- Keyboard buffer --------------------------------------------------------------------------

TEST(ModelKeys, CharactersAndExtendedKeys) {
  Model model(25);
  model.PushKey({'a', false});
  model.PushKey({72, true});
  model.PushKey({0, false});  // Ctrl-2: character 0, scan code 3, as the PC delivers it
  model.PushKey({132, false});
  // An extended key gives a 0 and then its code, so {72, true} arrives as 0, 72. A plain 132 stays
  // one byte, because only the flag makes a pair and not the size of the code.
  const std::vector<std::uint8_t> expected = {'a', 0, 72, 0, 3, 132};
  std::vector<std::uint8_t> got;
  while (model.HasKey()) got.push_back(model.PopKey());
  EXPECT_EQ(got, expected);
  // An empty buffer also gives 0, the same byte that opens a pair, so callers must ask HasKey
  // first to tell the two apart.
  EXPECT_EQ(model.PopKey(), 0);
}

TEST(ModelKeys, FullBufferDropsKeysAndKeepsPairsTogether) {
  Model model(25);
  // Pushes one key less than the bound, each worth a single code, which leaves exactly one place
  // free.
  for (std::size_t i = 0; i + 1 < console::kMaxKeysWaiting; ++i) model.PushKey({'x', false});
  model.PushKey({75, true});  // needs two codes, one is free: dropped whole
  EXPECT_EQ(model.KeysWaiting(), console::kMaxKeysWaiting - 1);
  // The y takes the last place and the z finds the buffer full. New keys are dropped and waiting
  // ones kept, so the last key read is y.
  model.PushKey({'y', false});
  model.PushKey({'z', false});
  EXPECT_EQ(model.KeysWaiting(), console::kMaxKeysWaiting);
  std::uint8_t last = 0;
  while (model.HasKey()) last = model.PopKey();
  EXPECT_EQ(last, 'y');
}

// ---- Mouse driver -----------------------------------------------------------------------------

MouseReport Press(int column, int row, int button = 0) {
  // Button numbers in reports differ from the driver's bits: 0 is left and gives bit 1, 1 is
  // middle and gives 4, 2 is right and gives 2.
  return {MouseReport::Kind::kPress, button, column, row};
}
MouseReport Release(int column, int row, int button = 0) {
  return {MouseReport::Kind::kRelease, button, column, row};
}
MouseReport Motion(int column, int row) {
  return {MouseReport::Kind::kMotion, 0, column, row};
}
MouseReport Wheel(int column, int row) {
  return {MouseReport::Kind::kWheel, 64, column, row};
}

// Reads the driver until it is idle and returns every distinct state in the order seen.
std::vector<MouseState> Drain(Model& model) {
  std::vector<MouseState> seen;
  // The limit on readings ends the loop even if the model never became idle. A model that is
  // already idle yields an empty list, so callers must not use back() then.
  for (int reads = 0; reads < 1'000'000 && !model.MouseIdle(); ++reads) {
    const MouseState state = model.ReadMouse();
    if (seen.empty() || !(seen.back() == state)) seen.push_back(state);
  }
  return seen;
}

MouseState At(int column, int row, std::uint8_t buttons) {
  // The driver counts eight units to a cell, starting from zero: cell (5, 3) is x 32, y 16, and
  // column 80 is x 632.
  return {static_cast<std::uint16_t>((column - 1) * 8), static_cast<std::uint16_t>((row - 1) * 8),
          buttons};
}

TEST(ModelMouse, ReportsBecomeDriverStates) {
  struct Case {
    const char* name;
    int rows;
    std::vector<MouseReport> reports;
    std::vector<MouseState> seen;
  };
  // A press at a new cell shows first as a move with the old buttons. Positions off the screen are
  // clamped to the nearest cell. A press out there moves the pointer but sets no button, while a
  // release still counts, or the button would stay down.
  const Case cases[] = {
      {"left press", 25, {Press(5, 3)}, {At(5, 3, 0), At(5, 3, 1)}},
      {"right press", 25, {Press(5, 3, 2)}, {At(5, 3, 0), At(5, 3, 2)}},
      {"middle press", 25, {Press(5, 3, 1)}, {At(5, 3, 0), At(5, 3, 4)}},
      {"click", 25, {Press(2, 1), Release(2, 1)}, {At(2, 1, 0), At(2, 1, 1), At(2, 1, 0)}},
      {"both buttons",
       25,
       {Press(4, 4), Press(4, 4, 2), Release(4, 4)},
       {At(4, 4, 0), At(4, 4, 1), At(4, 4, 3), At(4, 4, 2)}},
      {"release of unnamed button clears all",
       25,
       {Press(4, 4), Press(4, 4, 2), Release(6, 6, -1)},
       {At(4, 4, 0), At(4, 4, 1), At(4, 4, 3), At(6, 6, 3), At(6, 6, 0)}},
      {"drag keeps the button",
       25,
       {Press(1, 2), Motion(2, 2), Motion(3, 2), Release(3, 2)},
       {At(1, 2, 0), At(1, 2, 1), At(2, 2, 1), At(3, 2, 1), At(3, 2, 0)}},
      {"wheel changes nothing", 25, {Wheel(5, 5)}, {MouseState{}}},
      {"report without change", 25, {Motion(1, 1), Release(1, 1)}, {MouseState{}}},
      {"press right of the screen", 25, {Press(81, 3)}, {At(80, 3, 0)}},
      {"press below the screen", 25, {Press(10, 26)}, {At(10, 25, 0)}},
      {"press below the 50-row screen", 50, {Press(10, 51, 2)}, {At(10, 50, 0)}},
      {"last row of the 50-row screen", 50, {Press(80, 50)}, {At(80, 50, 0), At(80, 50, 1)}},
      {"release outside releases",
       25,
       {Press(79, 25), Release(120, 40)},
       {At(79, 25, 0), At(79, 25, 1), At(80, 25, 1), At(80, 25, 0)}},
      {"positions below 1 clamp", 25, {Motion(5, 5), Motion(0, -3)}, {At(5, 5, 0), At(1, 1, 0)}},
      {"unknown button only moves", 25, {Press(7, 7, 5)}, {At(7, 7, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model(c.rows);
    for (const MouseReport& report : c.reports) model.QueueMouse(report);
    // Something must be queued unless the start state is all the case sees. Drain still returns
    // that one state, because a new model is not idle before its first settle run.
    EXPECT_EQ(model.MouseQueued(), c.seen != std::vector<MouseState>{MouseState{}});
    EXPECT_EQ(Drain(model), c.seen);
  }
}

// Reads the driver until it is idle, one whole settle run per state, and returns the state of
// each run: exactly the states queued, in order.
std::vector<MouseState> QueuedStates(Model& model) {
  std::vector<MouseState> states;
  // The size check ends the loop if the model never turns idle.
  while (!model.MouseIdle() && states.size() <= console::kMaxMouseQueued) {
    states.push_back(model.ReadMouse());
    // Starts at 2 because the push above was the run's first reading. The rest of the run must
    // repeat that state.
    for (int read = 2; read <= console::kMouseSettleReads; ++read) {
      EXPECT_EQ(model.ReadMouse(), states.back()) << read;
    }
  }
  return states;
}

TEST(ModelMouse, AButtonChangeAtAnotherCellMovesFirst) {
  struct Case {
    const char* name;
    std::vector<MouseReport> settled;  // read until idle before the reports under test
    std::vector<MouseReport> reports;
    std::vector<MouseState> queued;
  };
  // A report is compared with the last state queued, not with the pointer's present one. After
  // Motion(8, 9) a press at (8, 9) therefore adds no second move, although the pointer has not got
  // there yet.
  const Case cases[] = {
      {"press at a new cell", {Motion(5, 5)}, {Press(8, 9)}, {At(8, 9, 0), At(8, 9, 1)}},
      {"press at the same cell", {Motion(5, 5)}, {Press(5, 5)}, {At(5, 5, 1)}},
      {"release at a new cell", {Press(5, 5)}, {Release(8, 9)}, {At(8, 9, 1), At(8, 9, 0)}},
      {"release at the same cell", {Press(5, 5)}, {Release(5, 5)}, {At(5, 5, 0)}},
      {"motion", {Motion(5, 5)}, {Motion(8, 9)}, {At(8, 9, 0)}},
      {"motion with the button held", {Press(5, 5)}, {Motion(8, 9)}, {At(8, 9, 1)}},
      {"second button at a new cell", {Press(5, 5)}, {Press(8, 9, 2)}, {At(8, 9, 1), At(8, 9, 3)}},
      {"press where the last queued motion went",
       {Motion(5, 5)},
       {Motion(8, 9), Press(8, 9)},
       {At(8, 9, 0), At(8, 9, 1)}},
      {"press off the screen only moves", {Motion(5, 5)}, {Press(81, 9)}, {At(80, 9, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model(25);
    for (const MouseReport& report : c.settled) model.QueueMouse(report);
    // Finishes the settle run, so the first state under test applies at the very next reading and
    // the runs counted by QueuedStates start in step with it.
    Drain(model);
    ASSERT_TRUE(model.MouseIdle());
    for (const MouseReport& report : c.reports) model.QueueMouse(report);
    EXPECT_EQ(QueuedStates(model), c.queued);
  }
}

TEST(ModelMouse, EachStateIsReadSettleTimesBeforeTheNextApplies) {
  Model model(25);
  model.QueueMouse(Press(3, 1));
  model.QueueMouse(Release(3, 1));
  // The move to the cell, the press, the release.
  const MouseState states[] = {At(3, 1, 0), At(3, 1, 1), At(3, 1, 0)};
  for (const MouseState& state : states) {
    for (int read = 1; read <= console::kMouseSettleReads; ++read) {
      // Checked before each reading, so the model may turn idle only once the last state has had
      // its full run.
      EXPECT_FALSE(model.MouseIdle()) << read;
      ASSERT_EQ(model.ReadMouse(), state) << read;
    }
  }
  EXPECT_TRUE(model.MouseIdle());
}

TEST(ModelMouse, IdleOnlyAfterAFreshRunOfReadings) {
  Model model(25);
  const auto idle_after = [&model] {
    int reads = 0;
    // The bound of 1000 makes a model that never settles fail the comparison instead of hanging
    // the test.
    while (!model.MouseIdle() && reads < 1000) {
      model.ReadMouse();
      ++reads;
    }
    return reads;
  };
  EXPECT_EQ(idle_after(), console::kMouseSettleReads);  // from the start
  model.MouseWaited();
  EXPECT_FALSE(model.MouseIdle());
  EXPECT_EQ(idle_after(), console::kMouseSettleReads);  // after a wait that brought nothing
  model.MouseReset();
  EXPECT_EQ(idle_after(), console::kMouseSettleReads);  // after a reset
  model.QueueMouse(Motion(2, 2));
  // The reading that brings the new state already counts as the first of its run, so the total is
  // the same as without a change.
  EXPECT_EQ(idle_after(), console::kMouseSettleReads);  // after a change, applied at once
  EXPECT_EQ(model.Mouse(), At(2, 2, 0));
}

TEST(ModelMouse, AnEventArrivingWhileIdleAppliesAtTheNextReading) {
  Model model(25);
  // Reads well past the settle count, since readings made while idle must not delay the next
  // event.
  for (int read = 0; read < 3 * console::kMouseSettleReads; ++read) model.ReadMouse();
  ASSERT_TRUE(model.MouseIdle());
  model.QueueMouse(Motion(11, 4));
  EXPECT_FALSE(model.MouseIdle());
  EXPECT_EQ(model.ReadMouse(), At(11, 4, 0));
}

// A diagonal move queued at every point of the settle count: X read, then Y read, always give
// the position of one report, and the new state shows at the next reading after the pair.
TEST(ModelMouse, AReadingOfXAndTheReadingOfYAfterItSeeOneReport) {
  using console::MouseReading;
  // Two whole runs cover every place where the second move can fall due, above all between the X
  // and the Y reading. There Y must be held back, or the pair would mix column 20 with row 11.
  for (int before = 0; before <= 2 * console::kMouseSettleReads; ++before) {
    SCOPED_TRACE(before);
    Model model(25);
    model.QueueMouse(Motion(20, 10));
    model.QueueMouse(Motion(21, 11));
    for (int read = 0; read < before; ++read) model.ReadMouse();
    const MouseState x = model.ReadMouse(MouseReading::kX);
    const MouseState y = model.ReadMouse(MouseReading::kY);
    EXPECT_EQ(x, y);
    // The Y reading has used up the pair, so a second Y in a row is not held.
    EXPECT_FALSE(model.ClosesPair(MouseReading::kY));
  }
  // Only the reading right after X is held: a reading of the buttons between them ends the pair.
  Model model(25);
  model.QueueMouse(Motion(20, 10));
  // One reading short of a full run, so the X reading below completes it and the next move is due
  // at the very next reading.
  for (int read = 1; read < console::kMouseSettleReads; ++read) model.ReadMouse();
  model.QueueMouse(Motion(21, 11));
  EXPECT_EQ(model.ReadMouse(MouseReading::kX), At(20, 10, 0));
  EXPECT_TRUE(model.ClosesPair(MouseReading::kY));
  EXPECT_FALSE(model.ClosesPair(MouseReading::kX));
  // A buttons reading is not held, so the waiting move to (21, 11) shows at once.
  EXPECT_EQ(model.ReadMouse(MouseReading::kButtons), At(21, 11, 0));
}

TEST(ModelMouse, QueueHasABoundAndKeepsTheLatestState) {
  Model model(25);
  // Ten thousand reports with no reading between them, which is far more than the queue may keep.
  for (int i = 0; i < 5000; ++i) {
    model.QueueMouse(Press(1 + i % 80, 2));
    model.QueueMouse(Release(1 + i % 80, 2));
  }
  model.QueueMouse(Press(33, 7, 2));
  const std::vector<MouseState> seen = Drain(model);
  EXPECT_LE(seen.size(), console::kMaxMouseQueued);
  // The last press must survive the overflow, and with only the right button down: losing the
  // releases before it would leave the left bit set and give 3.
  EXPECT_EQ(seen.back(), At(33, 7, 2));
}

TEST(ModelMouse, ResetHidesAndKeepsThePointer) {
  Model model(25);
  model.QueueMouse(Motion(20, 10));
  model.ReadMouse();
  // Only one reading of the (20, 10) run has been made, so this move has to wait. The reset ends
  // that wait without discarding the move.
  model.QueueMouse(Motion(21, 10));  // queued, not yet due
  model.MouseShow();
  model.MouseReset();
  EXPECT_FALSE(model.MouseShown());
  EXPECT_EQ(model.Mouse(), At(20, 10, 0));
  EXPECT_EQ(model.ReadMouse(), At(21, 10, 0));  // due at once after the reset
}

TEST(ModelMouse, SmallerModeKeepsThePointerOnTheScreen) {
  Model model(50);
  model.QueueMouse(Press(40, 45));
  Drain(model);  // the move to the cell, then the press
  ASSERT_EQ(model.Mouse(), At(40, 45, 1));
  // Left in the queue on purpose. The mode change has to bring both the present position and the
  // waiting one to row 25, with the button still held. Mouse() shows the first and Drain the
  // second.
  model.QueueMouse(Motion(40, 50));
  model.SetTextMode(console::kMode25);
  EXPECT_EQ(model.Mouse(), At(40, 25, 1));
  EXPECT_EQ(Drain(model).back(), At(40, 25, 1));
}

}  // namespace
