// The renderer's bytes as a terminal sees them: fed into libvterm and read back cell by cell.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "console/cp437.h"
#include "console/model.h"
#include "console/renderer.h"

namespace {

using console::ColourMode;
using console::Model;
using console::Renderer;

// A libvterm terminal of a given size.
class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }

  void Resize(int columns, int rows) { vterm_set_size(vt_.get(), rows, columns); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  // The cell at a 1-based column and row.
  VTermScreenCell CellAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  char32_t GlyphAt(int column, int row) const {
    const char32_t ch = CellAt(column, row).chars[0];
    return ch == 0 ? U' ' : ch;
  }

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
  if (model.MouseShown() && column == model.Mouse().x / 8 + 1 && row == model.Mouse().y / 8 + 1) {
    attr ^= 0x77;
  }
  return attr;
}

// Compares every cell of the emulated screen and the cursor with what the terminal shows.
void ExpectTerminalShows(const VirtualTerminal& terminal, const Model& model,
                         const std::string& when) {
  int mismatches = 0;
  for (int row = 1; row <= model.Rows() && mismatches < 5; ++row) {
    for (int column = 1; column <= console::kColumns && mismatches < 5; ++column) {
      const VTermScreenCell cell = terminal.CellAt(column, row);
      const std::uint8_t attr = ShownAttribute(model, column, row);
      const char32_t glyph = console::Cp437ToUnicode(model.At(column, row).ch);
      const bool same = terminal.GlyphAt(column, row) == glyph &&
                        terminal.Rgb(cell.fg) == console::VgaColour(attr & 0x0F) &&
                        terminal.Rgb(cell.bg) == console::VgaColour((attr >> 4) & 0x07) &&
                        (cell.attrs.blink != 0) == ((attr & 0x80) != 0);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << when << ": cell " << column << "," << row << " shows U+" << std::hex
                      << static_cast<std::uint32_t>(terminal.GlyphAt(column, row)) << " fg "
                      << terminal.Rgb(cell.fg) << " bg " << terminal.Rgb(cell.bg) << ", model U+"
                      << static_cast<std::uint32_t>(glyph) << " attr " << int{attr};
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
    EXPECT_EQ(terminal.CellAt(code % 64 + 1, code / 64 + 1).width, 1) << "code " << code;
  }
  EXPECT_EQ(terminal.GlyphAt(1, 1), U' ');
  EXPECT_EQ(terminal.GlyphAt(2, 1), U'\u263A');
  EXPECT_EQ(terminal.GlyphAt(64, 2), U'\u2302');  // 127
  EXPECT_EQ(terminal.GlyphAt(5, 3), U'\u00E4');   // 132
}

TEST(RendererOnVterm, AllSixteenColoursExactInTrueColour) {
  Model model(25);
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
  EXPECT_EQ(terminal.Rgb(under_mouse.fg), 0x5555FFu);
  EXPECT_EQ(terminal.Rgb(under_mouse.bg), 0xAAAAAAu);
  EXPECT_EQ(model.At(15, 1).attr, 0x0E);
}

// Every attribute byte, drawn by its full SGR, in each colour mode.
TEST(RendererOnVterm, EveryAttributeInEveryColourMode) {
  for (const ColourMode mode :
       {ColourMode::kTrueColour, ColourMode::kPalette256, ColourMode::kAnsi16}) {
    VirtualTerminal terminal(80, 25);
    for (int attr = 0; attr < 256; ++attr) {
      const auto byte = static_cast<std::uint8_t>(attr);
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
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_ = 20240601;
};

// One random change of the kind the programs make.
void Edit(Model& model, Steps& steps) {
  switch (steps.Next(8)) {
    case 0:
      model.SetTextColour(steps.Next(32));
      break;
    case 1: {
      const int left = 1 + steps.Next(40);
      const int top = 1 + steps.Next(12);
      model.SetWindow(left, top, left + steps.Next(40), top + steps.Next(13));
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
          {console::MouseReport::Kind::kMotion, 0, 1 + steps.Next(80), 1 + steps.Next(25)});
      for (int i = 0; i <= console::kMouseSettleReads; ++i) model.ReadMouse();
      break;
    case 5:
      if (model.MouseShown()) {
        model.MouseHide();
      } else {
        model.MouseShow();
      }
      break;
    default:
      model.MoveCursor(1 + steps.Next(80), 1 + steps.Next(25));
      for (int count = steps.Next(12); count > 0; --count) {
        model.WriteChar(static_cast<std::uint8_t>(steps.Next(256)));
      }
      break;
  }
}

TEST(RendererOnVterm, DiffedFramesKeepTheTerminalEqualToTheModel) {
  Model model(25);
  Renderer renderer(ColourMode::kTrueColour, 80, 25);
  VirtualTerminal terminal(80, 25);
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "first frame");
  Steps steps;
  for (int frame = 1; frame <= 400 && !HasFailure(); ++frame) {
    for (int edits = 1 + steps.Next(4); edits > 0; --edits) Edit(model, steps);
    terminal.Feed(renderer.Frame(model));
    ExpectTerminalShows(terminal, model, "frame " + std::to_string(frame));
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
  VirtualTerminal terminal(70, 20);
  terminal.Feed(renderer.Frame(model));
  EXPECT_EQ(terminal.RowText(19, 8), "Zeile 19");
  EXPECT_EQ(terminal.RowText(20, 70),
            "Terminal zu klein: 80 × 25 Zeichen nötig, jetzt 70 × 20.              ");
  EXPECT_EQ(terminal.Rgb(terminal.CellAt(1, 20).bg), 0xAA0000u);
  EXPECT_EQ(terminal.GlyphAt(70, 5), U' ');

  terminal.Resize(80, 25);
  renderer.SetTerminalSize(80, 25);
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "after growing");
}

TEST(RendererOnVterm, LargerTerminalIsBlankBeyondTheScreen) {
  VirtualTerminal terminal(100, 30);
  for (int row = 1; row <= 30; ++row)
    terminal.Feed("\x1b[" + std::to_string(row) + "H\x1b[41m" + std::string(100, 'X'));
  Model model(25);
  model.WriteText("Hallo");
  Renderer renderer(ColourMode::kTrueColour, 100, 30);
  terminal.Feed(renderer.Frame(model));
  ExpectTerminalShows(terminal, model, "first frame");
  for (const auto& [column, row] :
       {std::pair{81, 1}, std::pair{100, 25}, std::pair{1, 26}, std::pair{100, 30}}) {
    const VTermScreenCell cell = terminal.CellAt(column, row);
    EXPECT_EQ(terminal.GlyphAt(column, row), U' ') << column << "," << row;
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << column << "," << row;
  }
}

}  // namespace
