// The renderer's bytes as a terminal sees them: fed into libvterm and read back cell by cell.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "console/model.h"
#include "console/pc_colours.h"
#include "console/renderer.h"

namespace {

using console::ColourMode;
using console::Model;
using console::Renderer;

// A libvterm terminal of a given size.
class VirtualTerminal {
 public:
  // libvterm takes rows before columns, the reverse of this class, so the arguments swap here and
  // again in Resize. The hard reset puts the screen into a known blank state before the first
  // bytes arrive.
  VirtualTerminal(int columns, int rows) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    // The screen belongs to the VTerm and goes away with it, so only vt_ has a deleter.
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }

  void Resize(int columns, int rows) { vterm_set_size(vt_.get(), rows, columns); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  // The cell at a 1-based column and row.
  VTermScreenCell CellAt(int column, int row) const {
    // libvterm counts from 0 and puts the row first. The cell starts zeroed, so a position outside
    // the terminal, which libvterm leaves unfilled, reads as a blank in GlyphAt.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  char32_t GlyphAt(int column, int row) const {
    // An erased cell holds 0 rather than a space. Both look the same on a terminal, so they are
    // made equal here; otherwise a renderer that erases instead of writing spaces would fail the
    // comparison.
    const char32_t ch = CellAt(column, row).chars[0];
    return ch == 0 ? U' ' : ch;
  }

  // The colour is taken by value because the conversion overwrites it in place. Indexed and
  // default colours also come out as plain RGB, so a caller that cares how a colour was sent must
  // test its type first. Red 0xAA with no green or blue gives 0xAA0000.
  std::uint32_t Rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return std::uint32_t{colour.rgb.red} << 16 | std::uint32_t{colour.rgb.green} << 8 |
           colour.rgb.blue;
  }

  // The text of a row (first code point of each cell), as UTF-8.
  std::string RowText(int row, int columns) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      console::AppendUtf8(text, GlyphAt(column, row));
    }
    return text;
  }

  // Counted from 0 in both directions, unlike CellAt; ExpectTerminalShows adds 1 before comparing
  // with the model.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

// ANSI colour number of each of the eight PC base colours.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute a cell should show: the model's, inverted under a shown mouse cursor.
std::uint8_t ShownAttribute(const Model& model, int column, int row) {
  std::uint8_t attr = model.At(column, row).attr;
  // The mouse position is in pixels of 8 by 8 cells: x from 112 to 119 is column 15.
  if (model.MouseShown() && column == model.Mouse().x / 8 + 1 && row == model.Mouse().y / 8 + 1) {
    // Flips the three colour bits of foreground and background but leaves intensity (0x08) and
    // blink (0x80) alone: 0x0E becomes 0x79.
    attr ^= 0x77;
  }
  return attr;
}

// True when the terminal shows a PC colour (foreground 0-15, background 0-7) as the colour mode
// sends it: the exact VGA value, the nearest entry 16-255 of the palette, or the ANSI colour.
bool ShowsColour(const VirtualTerminal& terminal, VTermColor shown, int colour, ColourMode mode) {
  switch (mode) {
    case ColourMode::kTrueColour:
      // A default colour is refused even if it converts to the right RGB value. The terminal's own
      // black would otherwise pass for a black the renderer has to send explicitly.
      return !VTERM_COLOR_IS_DEFAULT_FG(&shown) && !VTERM_COLOR_IS_DEFAULT_BG(&shown) &&
             terminal.Rgb(shown) == console::VgaColour(colour);
    case ColourMode::kPalette256:
      return VTERM_COLOR_IS_INDEXED(&shown) &&
             shown.indexed.idx == console::NearestPalette256(console::VgaColour(colour));
    case ColourMode::kAnsi16:
      break;
  }
  // The 16-colour case ends up here. Bit 3 selects the bright half and is kept apart from the
  // swapped base colour: PC 12 is base 4, ANSI 1, plus 8, so index 9. For backgrounds that bit is
  // 0.
  return VTERM_COLOR_IS_INDEXED(&shown) &&
         shown.indexed.idx == kAnsiOfPc[colour & 7] + (colour & 8);
}

// Compares every cell of the emulated screen and the cursor with what the terminal shows.
void ExpectTerminalShows(const VirtualTerminal& terminal, const Model& model,
                         const std::string& when, ColourMode mode = ColourMode::kTrueColour) {
  // Both loops stop after five bad cells, since one misplaced sequence can spoil the whole screen
  // and bury the useful first lines of output.
  int mismatches = 0;
  for (int row = 1; row <= model.Rows() && mismatches < 5; ++row) {
    for (int column = 1; column <= console::kColumns && mismatches < 5; ++column) {
      const VTermScreenCell cell = terminal.CellAt(column, row);
      const std::uint8_t attr = ShownAttribute(model, column, row);
      const char32_t glyph = console::Cp437ToUnicode(model.At(column, row).ch);
      // Bold and reverse must be off: bright colours and the inverted cell under the mouse have to
      // arrive as colours, not as attributes that terminals display differently.
      const bool same = terminal.GlyphAt(column, row) == glyph &&
                        ShowsColour(terminal, cell.fg, attr & 0x0F, mode) &&
                        ShowsColour(terminal, cell.bg, (attr >> 4) & 0x07, mode) &&
                        (cell.attrs.blink != 0) == ((attr & 0x80) != 0) && cell.attrs.bold == 0 &&
                        cell.attrs.reverse == 0;
      if (!same) {
        ++mismatches;
        // std::hex stays in force for the rest of the message, so column and row are decimal but
        // the colours and the attribute are hexadecimal. The attribute is widened to int because a
        // uint8_t would print as a character.
        ADD_FAILURE() << when << ": cell " << column << "," << row << " shows U+" << std::hex
                      << static_cast<std::uint32_t>(terminal.GlyphAt(column, row)) << " fg "
                      << terminal.Rgb(cell.fg) << " bg " << terminal.Rgb(cell.bg) << " blink "
                      << cell.attrs.blink << ", model U+" << static_cast<std::uint32_t>(glyph)
                      << " attr " << int{attr};
      }
    }
  }
  const VTermPos cursor = terminal.Cursor();
  EXPECT_EQ(cursor.col + 1, model.CursorColumn()) << when;
  EXPECT_EQ(cursor.row + 1, model.CursorRow()) << when;
}

TEST(RendererOnVterm, AllGlyphsOfCodePage437) {
  Model model(25);
  for (int code = 0; code < 256; ++code) {
    // Lays the codes out 64 to a row over four rows, placing each one explicitly. Code 127 goes to
    // column 64 of row 2, code 132 to column 5 of row 3.
    model.MoveCursor(code % 64 + 1, code / 64 + 1);
    model.WriteChar(static_cast<std::uint8_t>(code));
  }
  Renderer renderer(ColourMode::kTrueColour, 80, 25);
  VirtualTerminal terminal(80, 25);
  terminal.Feed(renderer.Frame(model));
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t expected = code == 0 || code == 255 ? U' ' : console::Cp437ToUnicode(byte);
    EXPECT_EQ(terminal.GlyphAt(code % 64 + 1, code / 64 + 1), expected) << "code " << code;
    // A glyph two cells wide would push the rest of its row out of step with the model.
    EXPECT_EQ(terminal.CellAt(code % 64 + 1, code / 64 + 1).width, 1) << "code " << code;
  }
  // These expectations are literal, so they hold the conversion table itself to account; the loop
  // above takes its expected values from that same table.
  EXPECT_EQ(terminal.GlyphAt(1, 1), U' ');
  EXPECT_EQ(terminal.GlyphAt(2, 1), U'\u263A');
  EXPECT_EQ(terminal.GlyphAt(64, 2), U'\u2302');  // 127
  EXPECT_EQ(terminal.GlyphAt(5, 3), U'\u00E4');   // 132
}

TEST(RendererOnVterm, AllSixteenColoursExactInTrueColour) {
  Model model(25);
  // Text colours 16 to 31 are colours 0 to 15 with blinking, hence the blink check against colour
  // > 15 below.
  for (int colour = 0; colour < 32; ++colour) {
    model.MoveCursor(colour + 1, 1);
    model.SetTextColour(colour);
    model.WriteChar('#');
  }
  model.MouseShow();  // over colour 14: yellow on black becomes light blue on light grey
  model.QueueMouse({console::MouseReport::Kind::kMotion, 0, 15, 1});
  model.ReadMouse();
  Renderer renderer(ColourMode::kTrueColour, 80, 25);
  VirtualTerminal terminal(80, 25);
  terminal.Feed(renderer.Frame(model));
  for (int colour = 0; colour < 32; ++colour) {
    if (colour == 14) continue;
    const VTermScreenCell cell = terminal.CellAt(colour + 1, 1);
    EXPECT_EQ(terminal.Rgb(cell.fg), console::VgaColour(colour)) << "colour " << colour;
    EXPECT_EQ(terminal.Rgb(cell.bg), 0x000000u) << "colour " << colour;
    EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "colour " << colour;
    EXPECT_EQ(cell.attrs.blink != 0, colour > 15) << "colour " << colour;
  }
  const VTermScreenCell under_mouse = terminal.CellAt(15, 1);
  // The model's 0x0E is shown as 0x79: foreground 9 on background 7. The last check makes sure the
  // inversion exists only in the output and is not written back into the model.
  EXPECT_EQ(terminal.Rgb(under_mouse.fg), 0x5555FFu);
  EXPECT_EQ(terminal.Rgb(under_mouse.bg), 0xAAAAAAu);
  EXPECT_EQ(model.At(15, 1).attr, 0x0E);
}

// Every attribute byte, drawn by its full SGR, in each colour mode.
TEST(RendererOnVterm, EveryAttributeInEveryColourMode) {
  for (const ColourMode mode :
       {ColourMode::kTrueColour, ColourMode::kPalette256, ColourMode::kAnsi16}) {
    // One terminal serves all 256 attributes of a mode, so each sequence is drawn on top of the
    // state its predecessor left and has to replace the colours completely.
    VirtualTerminal terminal(80, 25);
    for (int attr = 0; attr < 256; ++attr) {
      const auto byte = static_cast<std::uint8_t>(attr);
      // Homing the cursor first makes every # land in the one cell that is read back.
      terminal.Feed("\x1b[H" + console::AttributeSgr(byte, mode) + "#");
      const VTermScreenCell cell = terminal.CellAt(1, 1);
      const int fg = attr & 0x0F;
      const int bg = (attr >> 4) & 0x07;
      EXPECT_EQ(cell.attrs.blink != 0, (attr & 0x80) != 0) << "attr " << attr;
      if (mode == ColourMode::kTrueColour) {
        EXPECT_EQ(terminal.Rgb(cell.fg), console::VgaColour(fg)) << "attr " << attr;
        EXPECT_EQ(terminal.Rgb(cell.bg), console::VgaColour(bg)) << "attr " << attr;
        continue;
      }
      // The index is meaningful only in a colour of the indexed kind, so a wrong kind ends the
      // test here instead of comparing unrelated bytes.
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << "attr " << attr;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << "attr " << attr;
      if (mode == ColourMode::kPalette256) {
        EXPECT_EQ(cell.fg.indexed.idx, console::NearestPalette256(console::VgaColour(fg)));
        EXPECT_EQ(cell.bg.indexed.idx, console::NearestPalette256(console::VgaColour(bg)));
      } else {
        EXPECT_EQ(cell.fg.indexed.idx, kAnsiOfPc[fg & 7] + (fg & 8)) << "attr " << attr;
        EXPECT_EQ(cell.bg.indexed.idx, kAnsiOfPc[bg]) << "attr " << attr;
      }
    }
  }
}

// A small deterministic generator for the edits below.
class Steps {
 public:
  int Next(int bound) {
    // A linear congruential step that relies on unsigned wraparound. The low bits of such a
    // generator repeat quickly, so Next uses the top 31, which also fit an int. The bound must be
    // positive, as it is a divisor.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_ = 20240601;
};

// One random change of the kind the programs make.
void Edit(Model& model, Steps& steps) {
  const int rows = model.Rows();
  // Cases 0 to 7 have one chance in eleven each; 8, 9 and 10 all reach the default, so writing
  // text is the most frequent edit.
  switch (steps.Next(11)) {
    case 0:
      model.SetTextColour(steps.Next(32));
      break;
    case 1: {
      // The ranges keep the window on the screen: the right edge is at most 40 + 39 = 79, and the
      // bottom at most 12 + 12 = 24 of 25 rows or 25 + 25 = 50 of 50. A window of a single cell is
      // possible.
      const int left = 1 + steps.Next(40);
      const int top = 1 + steps.Next(rows / 2);
      model.SetWindow(left, top, left + steps.Next(40), top + steps.Next(rows / 2 + 1));
      break;
    }
    case 2:
      model.ClearToLineEnd();
      break;
    case 3:
      model.WriteLineEnd();
      break;
    case 4:
      model.QueueMouse(
          {console::MouseReport::Kind::kMotion, 0, 1 + steps.Next(80), 1 + steps.Next(rows)});
      for (int i = 0; i <= console::kMouseSettleReads; ++i) model.ReadMouse();
      break;
    case 5:
      if (model.MouseShown()) {
        model.MouseHide();
      } else {
        model.MouseShow();
      }
      break;
    case 6:
      // Clears on only one in six of these picks, so that content has time to build up between
      // clears.
      if (steps.Next(6) == 0) model.ClearWindow();
      break;
    case 7:
      for (int count = steps.Next(4); count > 0; --count) model.EraseBack();
      break;
    default:
      model.MoveCursor(1 + steps.Next(80), 1 + steps.Next(rows));
      for (int count = steps.Next(12); count > 0; --count) {
        // Any byte may be written, including the control codes, which have glyphs of their own in
        // code page 437.
        model.WriteChar(static_cast<std::uint8_t>(steps.Next(256)));
      }
      break;
  }
}

struct RandomFramesCase {
  ColourMode mode;
  int rows;
};

// Serves both as the printed parameter and as part of the test name, so it must stay unique per
// case and use only letters, digits and underscores, for example TrueColourRows25.
std::string CaseText(const RandomFramesCase& c) {
  const char* mode = c.mode == ColourMode::kTrueColour   ? "TrueColour"
                     : c.mode == ColourMode::kPalette256 ? "Palette256"
                                                         : "Ansi16";
  return std::string(mode) + "Rows" + std::to_string(c.rows);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RandomFramesCase; without it, failures would show the raw bytes of the struct.
void PrintTo(const RandomFramesCase& c, std::ostream* out) {
  *out << CaseText(c);
}

std::string CaseName(const testing::TestParamInfo<RandomFramesCase>& info) {
  return CaseText(info.param);
}

class RandomFrames : public testing::TestWithParam<RandomFramesCase> {};

TEST_P(RandomFrames, KeepTheTerminalEqualToTheModel) {
  const auto [mode, rows] = GetParam();
  Model model(rows);
  Renderer renderer(mode, 80, rows);
  VirtualTerminal terminal(80, rows);
  // Frames after the first build on what the terminal already shows, so every frame must be fed,
  // in order, to the same terminal.
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "first frame", mode);
  Steps steps;
  // Stops at the first bad frame, because an error left on the screen would be reported again by
  // the frames after it.
  for (int frame = 1; frame <= 400 && !HasFailure(); ++frame) {
    for (int edits = 1 + steps.Next(4); edits > 0; --edits) Edit(model, steps);
    terminal.Feed(renderer.Frame(model));
    ExpectTerminalShows(terminal, model, "frame " + std::to_string(frame), mode);
  }
}

// A frame that compares only the rows the model changed sends the very bytes of a frame that
// compares every cell (a copy of the model is one the renderer has never drawn).
TEST_P(RandomFrames, ComparingChangedRowsGivesTheBytesOfComparingAll) {
  const auto [mode, rows] = GetParam();
  Model model(rows);
  Renderer changed_rows(mode, 80, rows);
  Renderer every_cell(mode, 80, rows);
  Steps steps;
  for (int frame = 0; frame <= 1000 && !HasFailure(); ++frame) {
    // The reference frame is drawn from a temporary copy, and before the other one, so it cannot
    // disturb what the model itself records about changed rows. Both renderers see the same
    // sequence of contents, which keeps their ideas of the terminal equal.
    const std::string expected = every_cell.Frame(Model(model));
    EXPECT_EQ(changed_rows.Frame(model), expected) << "frame " << frame;
    for (int edits = 1 + steps.Next(4); edits > 0; --edits) Edit(model, steps);
  }
}

// Fills the whole terminal with a glyph in a colour no frame uses, as a terminal shows what was
// there before.
void Scribble(VirtualTerminal& terminal, int columns, int rows) {
  for (int row = 1; row <= rows; ++row) {
    // Each row is addressed explicitly, so the wrap pending after a full row never scrolls the
    // screen. The colours and blinking are still active on return, so a redraw that erases without
    // setting its own attributes would leave them visible.
    terminal.Feed("\x1b[" + std::to_string(row) + "H\x1b[0;38;2;1;2;3;48;2;4;5;6;5m" +
                  std::string(static_cast<std::size_t>(columns), 'X'));
  }
}

// Full redraws of empty, sparse and full screens over a terminal that showed something else:
// the blanks left to the erase show in their colours, and rows below the screen in the
// terminal's own.
TEST_P(RandomFrames, FullRedrawsOverOtherContentShowTheModel) {
  const auto [mode, rows] = GetParam();
  // Three rows more than the model has, to show what a redraw does below the screen.
  const int terminal_rows = rows + 3;
  Model model(rows);
  Renderer renderer(mode, 80, terminal_rows);
  VirtualTerminal terminal(80, terminal_rows);
  Steps steps;
  for (int frame = 0; frame <= 150 && !HasFailure(); ++frame) {
    // Frames 0, 50, 100 and 150 start from a cleared window; the edits in between fill it, which
    // gives the sparse and fuller screens.
    if (frame % 50 == 0) model.ClearWindow();
    Scribble(terminal, 80, terminal_rows);
    // The scribble went past the renderer, which still believes its last frame is showing. Without
    // this call it would send only differences and leave the X cells standing.
    renderer.Invalidate();
    terminal.Feed(renderer.Frame(model));
    ExpectTerminalShows(terminal, model, "full redraw " + std::to_string(frame), mode);
    for (int row = rows + 1; row <= terminal_rows; ++row) {
      // Column 80 is the far end of the row, so a blank here shows that the erase reached the
      // edge.
      const VTermScreenCell cell = terminal.CellAt(80, row);
      EXPECT_EQ(terminal.GlyphAt(80, row), U' ') << "row " << row;
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "row " << row;
    }
    // Frames between the redraws build on what the erase left.
    for (int edits = 1 + steps.Next(3); edits > 0; --edits) Edit(model, steps);
    terminal.Feed(renderer.Frame(model));
    ExpectTerminalShows(terminal, model, "after full redraw " + std::to_string(frame), mode);
    for (int edits = 1 + steps.Next(6); edits > 0; --edits) Edit(model, steps);
  }
}

// Every TEST_P above runs once for each of these six cases.
INSTANTIATE_TEST_SUITE_P(EveryColourModeAndLayout, RandomFrames,
                         testing::Values(RandomFramesCase{ColourMode::kTrueColour, 25},
                                         RandomFramesCase{ColourMode::kTrueColour, 50},
                                         RandomFramesCase{ColourMode::kPalette256, 25},
                                         RandomFramesCase{ColourMode::kPalette256, 50},
                                         RandomFramesCase{ColourMode::kAnsi16, 25},
                                         RandomFramesCase{ColourMode::kAnsi16, 50}),
                         CaseName);

// A write into the last column leaves the terminal's cursor waiting to wrap; the cursor placed
// on the same row afterwards still lands on the model's cursor.
TEST(RendererOnVterm, CursorPlacedOnTheRowOfAWriteIntoTheLastColumn) {
  Model model(25);
  Renderer renderer(ColourMode::kTrueColour, 80, 25);
  VirtualTerminal terminal(80, 25);
  terminal.Feed(renderer.Frame(model));
  // A different character each time makes the last cell change, so it is really sent again. After
  // that write the terminal's cursor is still on column 80, not 81: a relative move to 79 reckoned
  // from 81 would go back two and stop at 78.
  const std::pair<char, int> writes[] = {{'X', 75}, {'Y', 79}, {'Z', 1}};
  for (const auto& [ch, column] : writes) {
    model.MoveCursor(80, 5);
    model.WriteChar(static_cast<std::uint8_t>(ch));
    model.MoveCursor(column, 5);
    terminal.Feed(renderer.Frame(model));
    ExpectTerminalShows(terminal, model, "cursor to column " + std::to_string(column));
  }
}

TEST(RendererOnVterm, TooSmallTerminalShowsWhatFitsAndTheNotice) {
  Model model(25);
  for (int row = 1; row <= 25; ++row) {
    model.MoveCursor(1, row);
    model.WriteText("Zeile " + std::to_string(row));
    model.MoveCursor(75, row);
    model.WriteText("Ende");
  }
  model.MoveCursor(1, 1);
  Renderer renderer(ColourMode::kTrueColour, 70, 20);
  // Ten columns and five rows short of the model, so the last visible row, 20, carries the notice
  // instead of "Zeile 20", and row 19 is the last one with model text.
  VirtualTerminal terminal(70, 20);
  terminal.Feed(renderer.Frame(model));
  EXPECT_EQ(terminal.RowText(19, 8), "Zeile 19");
  EXPECT_EQ(terminal.RowText(20, 70),
            "Terminal zu klein: 80 × 25 Zeichen nötig, jetzt 70 × 20.              ");
  // The notice stands on VGA red. The check after it makes sure that "Ende", which starts at
  // column 75, is cut off and not squeezed into the last visible column.
  EXPECT_EQ(terminal.Rgb(terminal.CellAt(1, 20).bg), 0xAA0000u);
  EXPECT_EQ(terminal.GlyphAt(70, 5), U' ');

  // The terminal grows first, then the renderer is told, then a frame is drawn. That frame must
  // fill in the parts cut off before and replace the notice, although the model has not changed.
  terminal.Resize(80, 25);
  renderer.SetTerminalSize(80, 25);
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "after growing");
}

TEST(RendererOnVterm, LargerTerminalIsBlankBeyondTheScreen) {
  // Filled with X on red beforehand, with the red background left active, so the area outside the
  // model turns blank only if the renderer erases it in the default colour.
  VirtualTerminal terminal(100, 30);
  for (int row = 1; row <= 30; ++row)
    terminal.Feed("\x1b[" + std::to_string(row) + "H\x1b[41m" + std::string(100, 'X'));
  Model model(25);
  model.WriteText("Hallo");
  Renderer renderer(ColourMode::kTrueColour, 100, 30);
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "first frame");
  // The cells just right of and just below the 80 by 25 screen, and the far corners of both areas.
  for (const auto& [column, row] :
       {std::pair{81, 1}, std::pair{100, 25}, std::pair{1, 26}, std::pair{100, 30}}) {
    const VTermScreenCell cell = terminal.CellAt(column, row);
    EXPECT_EQ(terminal.GlyphAt(column, row), U' ') << column << "," << row;
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << column << "," << row;
  }
}

}  // namespace
