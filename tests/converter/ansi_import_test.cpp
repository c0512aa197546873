// ANSI art from elsewhere read into pictures: the screen the text plays (colours, blink, iCE
// colours, cursor movement and positioning, the wrap after column 80, SAUCE), and each cell the
// code that draws it or whose drawing is nearest, with pattern cells on black kept exactly.
#include "converter/formats/ansi_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/pc_colours.h"
#include "converter/canvas/canvas.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/ansi_screen.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/art_match.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/eye_match.h"
#include "converter/testing/import_stats.h"
#include "converter/testing/seen_error.h"
#include "picture/cell.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter::AnsiScreen;
using converter::CellLook;

// One text and the single cell to look at after it has been played. The look lists glyph,
// foreground, background and blink, with colours in PC numbering.
struct ScreenCase {
  const char* name;
  std::string text;
  bool ice_colours;
  int column;
  int row;
  CellLook look;
};

TEST(AnsiScreen, PlaysColoursAndCursorAsAnsiArtViewersDo) {
  const std::string eighty(80, 'x');
  const std::vector<ScreenCase> cases = {
      {"bold brightens", "\x1b[1;31mA", false, 1, 1, {'A', 12, 0, false}},
      {"blink", "\x1b[5;44mB", false, 1, 1, {'B', 7, 1, true}},
      {"iCE colours: blink is a bright background", "\x1b[5;44mB", true, 1, 1, {'B', 7, 9, false}},
      {"reset", "\x1b[1;5;33;41m\x1b[0mC", false, 1, 1, {'C', 7, 0, false}},
      {"reverse", "\x1b[7;31;42mR", false, 1, 1, {'R', 2, 4, false}},
      {"bright codes", "\x1b[93;104mD", false, 1, 1, {'D', 14, 9, false}},
      {"256 colours", "\x1b[38;5;196;48;5;4mE", false, 1, 1, {'E', 12, 1, false}},
      {"24-bit colours", "\x1b[38;2;170;85;0mF", false, 1, 1, {'F', 6, 0, false}},
      {"position", "\x1b[3;5HX", false, 5, 3, {'X', 7, 0, false}},
      {"position without numbers", "ab\x1b[HX", false, 1, 1, {'X', 7, 0, false}},
      {"zeros in a position are ones", "ab\x1b[0;0HX", false, 1, 1, {'X', 7, 0, false}},
      {"a zero column alone is one", "\x1b[3;0HXY", false, 1, 3, {'X', 7, 0, false}},
      {"back", "AB\x1b[2DC", false, 1, 1, {'C', 7, 0, false}},
      {"down", "\x1b[2BX", false, 1, 3, {'X', 7, 0, false}},
      {"forward", "\x1b[10CX", false, 11, 1, {'X', 7, 0, false}},
      {"up, stopped at the top", "\n\n\x1b[5AX", false, 1, 1, {'X', 7, 0, false}},
      {"save and restore", "A\x1b[s\x1b[3;3HB\x1b[uC", false, 2, 1, {'C', 7, 0, false}},
      {"full row then line end: the row between stays empty",
       eighty + "\r\nY",
       false,
       1,
       3,
       {'Y', 7, 0, false}},
      {"full row wraps", eighty + "Z", false, 1, 2, {'Z', 7, 0, false}},
      {"tab", "\tT", false, 9, 1, {'T', 7, 0, false}},
      {"line feed starts the row", "ab\ncd", false, 1, 2, {'c', 7, 0, false}},
      {"private sequences change nothing", "\x1b[?7hA", false, 1, 1, {'A', 7, 0, false}},
      {"end of file ends it",
       "A\x1a"
       "B",
       false,
       2,
       1,
       {' ', 7, 0, false}},
      {"erase to line end", "abc\x1b[44m\x1b[2D\x1b[K", false, 3, 1, {' ', 7, 1, false}},
      {"clear screen", "abc\x1b[2JX", false, 2, 1, {' ', 7, 0, false}},
      {"code page 437 bytes as glyphs", "\x01\xdb", false, 2, 1, {0xDB, 7, 0, false}},
  };
  for (const ScreenCase& test : cases) {
    AnsiScreen screen(30);
    screen.Play(test.text, test.ice_colours);
    EXPECT_EQ(screen.At(test.column, test.row), test.look) << test.name;
  }
}

// Text from anywhere is played to its end without a fault: endless moves down, huge and many
// parameters, broken and unfinished sequences, random bytes.
TEST(AnsiScreen, HostileTextIsPlayedSafely) {
  std::string downwards;
  // Together these ask for 300000 * 9999 rows, close to three billion and more than a 32-bit int
  // can count, so the row has to be limited while playing and not afterwards.
  for (int at = 0; at < 300000; ++at) downwards += "\x1b[9999B";
  std::string random_bytes;
  // The fixed start value gives the same bytes in every run, so a failure can be repeated. The
  // arithmetic is unsigned, where overflow wraps by definition.
  unsigned state = 12345;
  for (int at = 0; at < 200000; ++at) {
    state = state * 1103515245 + 12345;
    const char choices[] = {'\x1b', '[', ';', '5', '9', 'm', 'H', 'A', '\r', '\n', 'x', '\xdb'};
    random_bytes += (state >> 16) % 3 == 0 ? static_cast<char>(state >> 24)
                                           : choices[(state >> 16) % sizeof choices];
  }
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"endless moves down", downwards + "X"},
      {"huge parameters", "\x1b[99999999999999999999;99999999999H\x1b[99999999999CX"},
      {"many parameters", "\x1b[" + std::string(100000, ';') + "1mX"},
      {"unfinished sequence", "ab\x1b[12;"},
      {"escape at the end", "ab\x1b"},
      {"broken sequence", "\x1b[3\n5X"},
      {"bad extended colours", "\x1b[38;5m\x1b[48;2;1mX\x1b[38;5;999mY"},
      {"random bytes", random_bytes},
  };
  for (const auto& [name, text] : texts) {
    AnsiScreen screen(51);
    screen.Play(text, false);
    // Reaching this line shows that playing came to an end; the limit of 1048576 rows shows that
    // the text could not make the screen grow without bound.
    EXPECT_LE(screen.RowsUsed(), 1 << 20) << name;
  }
  AnsiScreen screen(51);
  screen.Play("\x1b[3\n5X", false);
  // The line feed leads to row 2, column 1, and the broken sequence is dropped. What follows is
  // plain text, with 5 in column 1 and X in column 2.
  EXPECT_EQ(screen.At(2, 2), (CellLook{'X', 7, 0, false}))
      << "the line feed of a broken sequence counts";
}

// Text, a comment block and a SAUCE record with iCE colours and 50 rows.
std::vector<std::uint8_t> WithSauce(const std::string& text, bool comment) {
  // The order matters to a reader that works back from the end of the file: text, end-of-file
  // mark, optional comment block, record.
  std::string file = text + "\x1a";
  // The block is its five-letter mark and 64 bytes for each line; the count in byte 104 of the
  // record must agree with it, or its start cannot be found.
  if (comment) file += "COMNT" + std::string(64, 'c');
  // 7 + 121 = 128 bytes. The zeros also serve as the high bytes of the two-byte column and row
  // counts set below.
  std::string sauce = "SAUCE00" + std::string(121, '\0');
  sauce[94] = 1;                 // character
  sauce[95] = 1;                 // ANSi
  sauce[96] = 80;                // columns
  sauce[98] = 50;                // rows
  sauce[104] = comment ? 1 : 0;  // comment lines
  sauce[105] = 0x01;             // iCE colours
  file += sauce;
  return {file.begin(), file.end()};
}

TEST(AnsiScreen, SauceGivesRowsAndIceColoursAndIsNotPlayed) {
  for (const bool comment : {false, true}) {
    const std::vector<std::uint8_t> bytes = WithSauce("\x1b[5;41mA", comment);
    std::size_t data_end = 0;
    const converter::SauceInfo sauce = converter::ReadSauce(bytes, data_end);
    EXPECT_TRUE(sauce.present);
    EXPECT_EQ(sauce.rows, 50);
    EXPECT_EQ(sauce.columns, 80);
    EXPECT_TRUE(sauce.ice_colours);
    // The eight bytes of the text alone; the mark, the comment and the record lie behind it.
    EXPECT_EQ(data_end, 8u);
    int rows = 0;
    const AnsiScreen screen = converter::PlayAnsiArt(bytes, rows);
    EXPECT_EQ(rows, 50);
    // SGR 41 is PC colour 4, and with the iCE flag of the record the blink raises it to 4 + 8 = 12
    // and nothing blinks.
    EXPECT_EQ(screen.At(1, 1), (CellLook{'A', 7, 12, false}));
    EXPECT_EQ(screen.At(2, 1), CellLook{}) << "nothing of the record is played";
  }
  std::size_t data_end = 0;
  const std::vector<std::uint8_t> plain = {'a', 'b'};
  EXPECT_FALSE(converter::ReadSauce(plain, data_end).present);
  // Without a record the whole file is data.
  EXPECT_EQ(data_end, 2u);
}

// Art from elsewhere is drawn with the built-in glyphs of all of code page 437: no font needed.
class AnsiImport : public ::testing::Test {
 protected:
  // The code of canvas cell (c, r) of a picture of `rows` rows.
  static int CodeAt(const std::vector<std::uint8_t>& picture, int rows, int c, int r) {
    return picture[static_cast<std::size_t>((c - 1) * rows + (r - 1))];
  }
  converter::GlyphCache glyphs_{""};
};

TEST_F(AnsiImport, PatternsOnBlackStayAndOtherCellsTakeTheNearestDrawing) {
  struct Case {
    const char* name;
    std::string sgr_and_glyph;  // played at row 3, column 1
    int code;
  };
  // A code is the pattern's number times 20 plus the PC colour: pattern 10 in yellow is 10 * 20 +
  // 14 = 214. A cell in which only the background shows becomes pattern 1, the full block, in that
  // background's colour, and a cell that shows nothing but black becomes 0.
  const std::vector<Case> cases = {
      {"full block in bright red", "\x1b[1;31m\xdb", 1 * 20 + 12},
      {"light shade in blue", "\x1b[34m\xb0", 2 * 20 + 1},
      {"double frame corner in yellow", "\x1b[1;33m\xbc", 10 * 20 + 14},
      {"a blank on a background is a full block of it", "\x1b[42m ", 1 * 20 + 2},
      {"blank on black is empty, whatever its colour", "\x1b[1;35m ", 0},
      {"a block on a background of its colour", "\x1b[31;41m\xdb", 1 * 20 + 4},
      {"black glyph on black is empty", "\x1b[30mX", 0},
      {"the single frame draws nearest as the double one", "\x1b[1;37m\xcd", 6 * 20 + 15},
  };
  for (const Case& test : cases) {
    AnsiScreen screen(51);
    // Played at row 3 the art leaves the screen's first row empty, so it is not moved down and
    // turns up in row 3 of the picture too.
    screen.Play("\x1b[3;1H" + test.sgr_and_glyph, false);
    const std::vector<std::uint8_t> picture = converter::PictureOfScreen(screen, 25, glyphs_);
    ASSERT_EQ(picture.size(), 2000u);
    EXPECT_EQ(CodeAt(picture, 25, 1, 3), test.code) << test.name;
  }
}

// The art's first row lands on the canvas's first row (the editor's second) when it holds
// anything that shows; a first row that shows nothing (blanks, or glyphs in black, on black) is
// taken for the status line of the converter's own outputs, and the art's second row lands there.
TEST_F(AnsiImport, ArtWhoseFirstRowHoldsSomethingStartsOnTheCanvasFirstRow) {
  struct Case {
    const char* name;
    std::string first_row;
    int shift;  // rows the art moves down onto the editor's screen
  };
  const std::vector<Case> cases = {
      {"a block", "\x1b[1;32m\xdb", 1},
      {"a blank on a background", "\x1b[44m ", 1},
      {"blanks in a colour on black", "\x1b[1;33m  \xff ", 0},
      {"glyphs in black on black", "\x1b[30mZellkram \xdb\xb1", 0},
      {"nothing", "", 0},
  };
  for (const Case& test : cases) {
    AnsiScreen screen(51);
    screen.Play(test.first_row + "\x1b[0m\r\n\x1b[1;32m\xdb\r\n\xb1", false);
    const std::vector<std::uint8_t> picture = converter::PictureOfScreen(screen, 25, glyphs_);
    EXPECT_EQ(CodeAt(picture, 25, 1, 2 + test.shift), 20 + 10) << test.name;
    EXPECT_EQ(CodeAt(picture, 25, 1, 3 + test.shift), 3 * 20 + 10) << test.name;
    EXPECT_EQ(CodeAt(picture, 25, 1, 1), 0) << test.name << ": the status row stays empty";
  }
}

// Hand-made pieces in the ways BBS art is drawn: shading blocks and half blocks, frames in both
// line styles, text, cursor positioning, iCE backgrounds.
struct Piece {
  const char* name;
  std::string text;
  bool ice_colours;
  int shift;  // rows the art moves down onto the editor's screen: 0 for a blank first row
};

std::vector<Piece> Pieces() {
  std::string logo = "\x1b[0m\r\n";
  for (int row = 0; row < 8; ++row) {
    logo += "\x1b[0;34m";
    for (int column = 0; column < 78; ++column) {
      const int shade = (column + row * 3) % 16;
      logo += shade < 4 ? "\xb0" : shade < 8 ? "\xb1" : shade < 12 ? "\xb2" : "\xdb";
      if (column % 13 == 12) logo += row % 2 == 0 ? "\x1b[1;36m" : "\x1b[0;35m";
    }
    logo += "\r\n";
  }
  logo += "\x1b[1;37;44m  Z E L L K R A M  \x1b[0;33m\xdc\xdc\xdf\xdf\xdc\xdf\r\n";
  std::string menu = "\x1b[2J\x1b[1;1H\x1b[1;33m\xc9";
  menu += std::string(40, '\xcd') + "\xbb";
  for (int row = 2; row <= 12; ++row) {
    menu += "\x1b[" + std::to_string(row) + ";1H\xba\x1b[" + std::to_string(row) + ";42H\xba";
    menu += "\x1b[" + std::to_string(row) + ";4H\x1b[0;37m[\x1b[1;31m" +
            std::string(1, static_cast<char>('A' + row)) + "\x1b[0;37m] Bereich " +
            std::to_string(row) + "\x1b[1;33m";
  }
  menu += "\x1b[13;1H\xc8" + std::string(40, '\xcd') + "\xbc";
  menu += "\x1b[15;5H\x1b[0;36m\xda" + std::string(30, '\xc4') + "\xbf\x1b[16;5H\xb3" +
          "\x1b[16;36H\xb3\x1b[17;5H\xc0" + std::string(30, '\xc4') + "\xd9";
  std::string ice;
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int colour = (row + column / 10) % 8;
      ice += "\x1b[0;" + std::to_string(30 + (colour + 3) % 8) + ";" + std::to_string(40 + colour) +
             (column % 3 == 0 ? ";5m" : "m") + (column % 2 == 0 ? "\xdf" : "\xdc");
    }
  }
  return {{"shaded logo", logo, false, 0},
          {"framed menu", menu, false, 1},
          {"iCE half blocks", ice, true, 1}};
}

TEST_F(AnsiImport, HandMadeArtKeepsEveryPatternOnBlackAndReportsItsError) {
  for (const Piece& piece : Pieces()) {
    AnsiScreen screen(51);
    screen.Play(piece.text, piece.ice_colours);
    const std::vector<std::uint8_t> picture = converter::PictureOfScreen(screen, 25, glyphs_);
    const converter::ImportStats stats = converter::ImportStatsOf(screen, 25, glyphs_);
    // Every cell that is a pattern (or blank) on black came through as itself.
    int patterns_on_black = 0;
    for (int c = 1; c <= 79; ++c) {
      for (int r = 2; r <= 24; ++r) {
        const CellLook look = screen.At(c, r - piece.shift);
        const int pattern = picture::PatternOfGlyph(look.glyph);
        if (look.background != 0 || pattern == 0 || look.blinks || look.foreground == 0) continue;
        ++patterns_on_black;
        EXPECT_EQ(CodeAt(picture, 25, c, r), pattern * 20 + look.foreground)
            << piece.name << " cell " << c << "," << r;
      }
    }
    EXPECT_GE(stats.exact, patterns_on_black);
    std::printf("%s: %d cells, %d pattern cells on black kept, %d exact, seen error %.4f\n",
                piece.name, stats.cells, patterns_on_black, stats.exact, stats.seen_error);
    // Measured: 0.0014, 0.0091 and 0.080 (two colours a cell, which no code on black draws).
    EXPECT_LT(stats.seen_error, 0.1) << piece.name;
    EXPECT_GT(stats.seen_error, 0) << piece.name << ": art beyond the patterns is not exact";
    RecordProperty(std::string(piece.name) + " seen error", std::to_string(stats.seen_error));
  }
}

// A lone cell that no code draws (a half block of two colours, a letter on a background, a
// blinking block on a background, which shows each colour half the time) takes a code that looks
// like it, by the matcher's own measure (from a distance and up close): nearer than drawing
// nothing, and no farther than the best of every pen's code in its place but by a little (the
// search tries for each pattern the colours of the nearest means).
TEST_F(AnsiImport, ALoneCellTakesACodeThatLooksLikeIt) {
  const converter::CellGlyphs& canvas = glyphs_.For(16);
  const converter::CellGlyphs& whole = glyphs_.WholeFontFor(16);
  const std::vector<CellLook> lone = {{0xDF, 12, 1, false},
                                      {'A', 15, 4, false},
                                      {0xB3, 14, 2, false},
                                      {0xDC, 10, 0, true},
                                      {0xDB, 15, 1, true}};
  for (const CellLook& look : lone) {
    converter::ForeignArt art(5);
    art.Cell(5, 3) = converter::ForeignCell{};  // three rows of blanks on black
    art.Cell(3, 2) =
        converter::ForeignCell{look.glyph, look.foreground, look.background, look.blinks};
    const std::vector<picture::CellCode> codes = converter::CodesOfArt(
        art, 1, 5, 3, canvas, [&]() -> const converter::CellGlyphs& { return whole; });
    // The art as drawn, both phases averaged, against each code in the middle cell.
    std::vector<converter::LinearColour> pixels(static_cast<std::size_t>(40 * 48));
    std::vector<std::uint8_t> visible(128);
    std::vector<std::uint8_t> hidden(128);
    converter::DrawCell(whole, look, converter::BlinkPhase::kVisible, visible.data(), 8);
    converter::DrawCell(whole, look, converter::BlinkPhase::kHidden, hidden.data(), 8);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const auto in = static_cast<std::size_t>(y * 8 + x);
        const std::uint32_t one = console::VgaColour(visible[in]);
        const std::uint32_t other = console::VgaColour(hidden[in]);
        pixels[static_cast<std::size_t>((16 + y) * 40 + 16 + x)] = {
            (converter::LinearOf(one >> 16) + converter::LinearOf(other >> 16)) / 2,
            (converter::LinearOf(one >> 8) + converter::LinearOf(other >> 8)) / 2,
            (converter::LinearOf(one) + converter::LinearOf(other)) / 2};
      }
    }
    const auto seen = [&](picture::CellCode code) {
      std::vector<std::uint8_t> box(15, 0);
      box[7] = code;
      return converter::EyeError(pixels, box, 5, 3, canvas);
    };
    double best = seen(0);
    for (int code = 1; code < 256; ++code) {
      if (converter::IsPenCode(static_cast<picture::CellCode>(code))) {
        best = std::min(best, seen(static_cast<picture::CellCode>(code)));
      }
    }
    const double chosen = seen(codes[7]);
    EXPECT_LT(chosen, seen(0)) << "glyph " << int{look.glyph};
    EXPECT_LE(chosen, best * 1.15) << "glyph " << int{look.glyph} << ": code " << int{codes[7]};
    for (std::size_t cell = 0; cell < codes.size(); ++cell) {
      if (cell != 7) {
        EXPECT_EQ(codes[cell], 0) << "blank on black stays empty";
      }
    }
  }
}

// A cell kept as its code is seen by the cells chosen beside it: a half block amid full blocks
// takes the code that looks most like it there, the full blocks drawn too (not black).
TEST_F(AnsiImport, CellsKeptAreSeenBesideTheCellsChosen) {
  const converter::CellGlyphs& canvas = glyphs_.For(16);
  const converter::CellGlyphs& whole = glyphs_.WholeFontFor(16);
  const CellLook kept{0xDB, 15, 0, false};
  const CellLook free{0xDC, 14, 4, false};
  converter::ForeignArt art(3);
  std::vector<converter::LinearColour> pixels(static_cast<std::size_t>(24 * 48));
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 3; ++column) {
      const CellLook look = row == 2 && column == 2 ? free : kept;
      art.Cell(column, row) = converter::ForeignCell{look.glyph, look.foreground, look.background};
      std::vector<std::uint8_t> drawn(128);
      converter::DrawCell(whole, look, converter::BlinkPhase::kVisible, drawn.data(), 8);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const std::uint32_t rgb = console::VgaColour(drawn[static_cast<std::size_t>(y * 8 + x)]);
          pixels[static_cast<std::size_t>(((row - 1) * 16 + y) * 24 + (column - 1) * 8 + x)] = {
              converter::LinearOf(rgb >> 16), converter::LinearOf(rgb >> 8),
              converter::LinearOf(rgb)};
        }
      }
    }
  }
  const std::vector<picture::CellCode> codes = converter::CodesOfArt(
      art, 1, 3, 3, canvas, [&]() -> const converter::CellGlyphs& { return whole; });
  ASSERT_EQ(codes.size(), 9u);
  const auto seen = [&](picture::CellCode code) {
    std::vector<std::uint8_t> box(9, 20 + 15);
    box[4] = code;
    return converter::EyeError(pixels, box, 3, 3, canvas);
  };
  double best = seen(0);
  for (int code = 1; code < 256; ++code) {
    if (converter::IsPenCode(static_cast<picture::CellCode>(code))) {
      best = std::min(best, seen(static_cast<picture::CellCode>(code)));
    }
  }
  for (std::size_t cell = 0; cell < codes.size(); ++cell) {
    if (cell != 4) {
      EXPECT_EQ(codes[cell], 20 + 15) << "a white full block kept";
    }
  }
  // The only cell to choose: the best of all codes by the matcher's own measure.
  EXPECT_LE(seen(codes[4]), best * 1.001) << "code " << int{codes[4]};
}

// A file's own font and palette (as the converter's own XBin carries them): a cell whose glyph
// there is the VGA's glyph of that code, in colours that are the VGA's, is that cell of the VGA;
// a glyph drawn otherwise, or a colour changed, is drawn as the file draws it.
TEST_F(AnsiImport, CellsOfTheVgaInAFileOfItsOwnFontAreTheirCodes) {
  const converter::CellGlyphs& canvas = glyphs_.For(16);
  const converter::CellGlyphs& whole = glyphs_.WholeFontFor(16);
  converter::ForeignFont font{16, 256, std::vector<std::uint8_t>(256 * 16)};
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int y = 0; y < 16; ++y) {
      font.rows[static_cast<std::size_t>(glyph * 16 + y)] =
          glyph == 0xDB ? 0 : whole.Row(static_cast<std::uint8_t>(glyph), y);
    }
  }
  converter::ForeignArt art(3);
  art.font = font;
  art.palette[4] = console::VgaColour(2);  // red drawn as green
  art.Cell(1, 1) = converter::ForeignCell{0xB0, 1, 0, false};
  art.Cell(2, 1) = converter::ForeignCell{0xDB, 12, 0, false};  // no pixels in this font
  art.Cell(3, 1) = converter::ForeignCell{0xB2, 4, 0, false};
  const std::vector<picture::CellCode> codes = converter::CodesOfArt(
      art, 1, 3, 1, canvas, [&]() -> const converter::CellGlyphs& { return whole; });
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0], 2 * 20 + 1) << "a light shade in blue";
  EXPECT_EQ(codes[1], 0) << "a full block of no pixels";
  EXPECT_EQ(codes[2], 4 * 20 + 2) << "a dark shade in the file's red, which is green";
}

class AnsiImportCli : public converter_test::ConverterTest {};

TEST_F(AnsiImportCli, ArtWithSauceBecomesAPictureOfItsLayout) {
  const std::vector<std::uint8_t> art = WithSauce("\x1b[0;1;34m\xdb\xb2\xb1\xb0 Hallo", true);
  converter_test::WriteFile(dir_ / "kunst", art);
  ASSERT_EQ(Convert({"-o", "K.ZKR", "kunst"}).exit_code, 0) << "told by its content";
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "K.ZKR").size(), 4000u) << "50 rows, as its SAUCE";
  ASSERT_EQ(Convert({"--rows", "25", "-o", "K.ZKR", "kunst"}).exit_code, 0);
  const converter_test::Bytes picture = converter_test::ReadBytes(dir_ / "K.ZKR");
  ASSERT_EQ(picture.size(), 2000u);
  EXPECT_EQ(picture[1], 20 + 9);
  EXPECT_EQ(picture[25 + 1], 4 * 20 + 9);
}

}  // namespace
