// The art scene's formats read as the scene's own viewer draws them: for a small hand-made file of
// each format and of each case of the PC's wrap and erase, the cells that the reader finds are
// the cells written here, and, where Debian's ansilove is installed, every pixel of those cells
// drawn in their colours (with the file's font, else with ansilove's own glyphs) is the pixel
// that ansilove draws. The few cases where we place a cell otherwise than ansilove does say why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/artworx.h"
#include "converter/formats/binary_text.h"
#include "converter/formats/ice_draw.h"
#include "converter/formats/pcboard.h"
#include "converter/formats/tundra_draw.h"
#include "converter/formats/xbin.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter::ArtRead;
using converter_test::Image;

// The path is probed with access() for execute permission before use. Without the program, the
// cell checks of SceneFormats still run and only its pixel comparison is left out, while
// OwnScenePictures is skipped whole.
constexpr const char* kAnsilove = "/usr/bin/ansilove";

// Low byte first, as SAUCE, XBin and iCE Draw store their sizes: 160 becomes A0 00. Bits above the
// sixteenth are dropped.
std::string Little16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// High byte first, as TundraDraw stores colours and positions: 0xFF8000 becomes 00 FF 80 00.
std::string Big32(int value) {
  std::string out;
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// An end-of-file mark and a SAUCE record of the given kind, size and flags.
std::string Sauce(int data_type, int file_type, int width, int height, int flags) {
  // The record must come to exactly 128 bytes, since its fields are found by position. This start
  // is 7 + 75 + 8 + 4 = 94 bytes, so the data type lands at offset 94, the width at 96 and the
  // flags at 105; the 22 zeros at the end fill it up.
  std::string record =
      "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20240101" + std::string(4, '\0');
  record += static_cast<char>(data_type);
  // For BinaryText (data type 5) this byte holds half the width, so the case below passes 40 for
  // 80 columns and leaves width and height 0.
  record += static_cast<char>(file_type);
  record += Little16(width) + Little16(height) + std::string(4, '\0');
  // The number of comment lines: none, so no comment block stands before the record.
  record += '\0';
  record += static_cast<char>(flags);
  record += std::string(22, '\0');
  return "\x1a" + record;
}

// The VGA palette of 6 bits a channel, with `changes` (entry, red, green, blue) made to it.
std::string Palette(const std::vector<std::array<int, 4>>& changes) {
  std::string palette;
  for (const std::uint32_t rgb : console::kVgaPalette) {
    // 8 bits a channel are cut to the 6 that the VGA stores: 0xAA (170) becomes 42. The expected
    // cells want 0xAA back, so a reader that merely shifted 42 left by 2 would fail with 168.
    for (const int shift : {16, 8, 0}) palette += static_cast<char>(((rgb >> shift) & 0xFF) >> 2);
  }
  // The new values are taken as 6-bit ones and not shifted, so 63 is full brightness: {1, 63, 0,
  // 0} overwrites bytes 3 to 5 and makes entry 1 0xFF0000. The entry is not checked and must be
  // one that the palette has.
  for (const auto& [entry, red, green, blue] : changes) {
    palette[static_cast<std::size_t>(3 * entry)] = static_cast<char>(red);
    palette[static_cast<std::size_t>(3 * entry + 1)] = static_cast<char>(green);
    palette[static_cast<std::size_t>(3 * entry + 2)] = static_cast<char>(blue);
  }
  return palette;
}

// A font of `glyphs` glyphs `height` rows high, each the rows `shape` gives.
std::string Font(int glyphs, int height, const std::function<int(int glyph, int y)>& shape) {
  // One byte a row, top row first, glyph after glyph, with bit 0x80 as the leftmost pixel; 256
  // glyphs of 16 rows make 4096 bytes. Only the low byte of what `shape` returns is kept.
  std::string font;
  for (int glyph = 0; glyph < glyphs; ++glyph) {
    for (int y = 0; y < height; ++y) font += static_cast<char>(shape(glyph, y));
  }
  return font;
}

// Two bytes a cell, code before attribute. The attribute's low four bits are the foreground and
// its high four the background: 0x1E is yellow (14) on blue (1). Where a format blinks, the top
// bit is the blink bit instead and leaves 8 background colours.
std::string Cells(const std::vector<std::pair<int, int>>& cells) {
  std::string out;
  for (const auto& [code, attribute] : cells) {
    out += static_cast<char>(code);
    out += static_cast<char>(attribute);
  }
  return out;
}

// A cell as found: its glyph, and its colours as the file gives them (0xRRGGBB).
struct Found {
  // Column and row count from 1, as the cursor positions in ANSI art do.
  int column;
  int row;
  // Can exceed 255: in a font of 512 glyphs the upper 'A' is 65 + 256 = 321.
  int glyph;
  std::uint32_t foreground;
  std::uint32_t background;
  // Expected cells that leave this out demand a steady cell, because the comparison takes the flag
  // in too.
  bool blinks = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found.
// Colours print in hex to match the constants below, and the stream is set back to decimal
// afterwards.
void PrintTo(const Found& cell, std::ostream* out) {
  *out << "(" << cell.column << ", " << cell.row << ") glyph " << cell.glyph << std::hex << " fg "
       << cell.foreground << " bg " << cell.background << std::dec
       << (cell.blinks ? " blinking" : "");
}

// Blank cells are compared in full as well: an erased cell must have the right foreground, though
// a blank shows none of it.
bool operator==(const Found& one, const Found& other) {
  return one.column == other.column && one.row == other.row && one.glyph == other.glyph &&
         one.foreground == other.foreground && one.background == other.background &&
         one.blinks == other.blinks;
}

// An RGB colour wins over the palette entry. The mask keeps the index within the 16 entries.
std::uint32_t ColourOf(const converter::ForeignArt& art, bool is_rgb, std::uint32_t rgb,
                       std::uint8_t entry) {
  return is_rgb ? rgb : art.palette[entry & 15U];
}

// Palette entries are resolved here, so a test states the colour seen and not its number. Entry 1
// is 0x0000AA in the standard palette but 0xFF0000 in the files below that bring a palette changed
// there, and a reader that ignored the file's palette would fail.
Found FoundAt(const converter::ForeignArt& art, int column, int row) {
  const converter::ForeignCell cell = art.At(column, row);
  return Found{column,
               row,
               cell.glyph,
               ColourOf(art, cell.foreground_is_rgb, cell.foreground_rgb, cell.foreground),
               ColourOf(art, cell.background_is_rgb, cell.background_rgb, cell.background),
               cell.blinks};
}

// Entries 0, 1, 4, 7, 9, 14 and 15 of the PC's palette. Black also stands for the pixels below the
// end of ansilove's image, and white marks the set pixels when its glyphs are learned.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kRed = 0xAA0000;
constexpr std::uint32_t kGrey = 0xAAAAAA;
constexpr std::uint32_t kLightBlue = 0x5555FF;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct SceneCase {
  const char* name;
  std::string file_name;  // its extension tells ansilove the format
  std::string bytes;
  std::function<ArtRead(std::span<const std::uint8_t>)> read;
  std::vector<std::string> ansilove_options;
  // Samples only, picked where a wrong reading would show; the pixel comparison covers the cells
  // between them.
  std::vector<Found> cells;  // what the reader must find there
  // Where ansilove draws the case otherwise, why ours is right; empty: ansilove agrees.
  const char* unlike_ansilove = "";
  // Keeps failure messages to the case's name; the bytes hold zeros and whole fonts.
  friend void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.name; }
};

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ArtRead Ansi(std::span<const std::uint8_t> bytes) {
  return converter::AnsiArtOf(bytes);
}

// Exactly one row: its last block already sends the cursor to column 1 of the next row, which the
// cases below build on.
const std::string kBlocks(80, '\xdb');

std::vector<SceneCase> Cases() {
  // In the first case the 80 blocks leave the cursor at row 2, column 1. ESC[8C takes it to column
  // 9, so the three glyphs fall in columns 9 to 11 and column 8 stays blank.
  std::vector<SceneCase> cases;
  // The PC's wrap: a glyph in column 80 moves the cursor on at once.
  cases.push_back({"WrapThenForward",
                   "wrap.ans",
                   kBlocks + "\x1b[8C\xb0\xb1\xb2",
                   Ansi,
                   {},
                   {{80, 1, 0xDB, kGrey, kBlack},
                    {9, 2, 0xB0, kGrey, kBlack},
                    {11, 2, 0xB2, kGrey, kBlack},
                    {8, 2, ' ', kGrey, kBlack}}});
  // The wrap has already moved to row 2, so the line end goes on to row 3 and leaves row 2 empty.
  cases.push_back({"WrapThenLineEnd",
                   "wrapcr.ans",
                   kBlocks + "\r\nX",
                   Ansi,
                   {},
                   {{1, 2, ' ', kGrey, kBlack}, {1, 3, 'X', kGrey, kBlack}}});
  // A move past column 80 goes to the start of the next row, however far it reaches. After X the
  // cursor is in column 2, and 2 + 79 = 81 puts Y at the start of row 2. After Z, 2 + 170 = 172
  // still moves one row only, to row 4. After W, 78 reaches column 80 and is within the row; the
  // single step after it wraps to row 5.
  cases.push_back({"ForwardPastTheRowsEnd",
                   "forward.ans",
                   "X\x1b[79CY\r\nZ\x1b[170CW\x1b[78C\x1b[1CV",
                   Ansi,
                   {},
                   {{1, 2, 'Y', kGrey, kBlack},
                    {1, 3, 'Z', kGrey, kBlack},
                    {1, 4, 'W', kGrey, kBlack},
                    {1, 5, 'V', kGrey, kBlack}}});
  // The limit itself: 2 + 78 = 80 stays in row 1, and only drawing Y there sends Z to row 2.
  cases.push_back({"ForwardToTheLastColumn",
                   "last.ans",
                   "X\x1b[78CYZ",
                   Ansi,
                   {},
                   {{80, 1, 'Y', kGrey, kBlack}, {1, 2, 'Z', kGrey, kBlack}}});
  // Glyphs at column 100 are not drawn; B in column 80 sends C to the start of row 2, over Z.
  cases.push_back({"PositionBeyondTheWidthDrawsNothing",
                   "beyond.ans",
                   "\x1b[1;100HXY\r\nZ\x1b[1;79HABC",
                   Ansi,
                   {},
                   {{79, 1, 'A', kGrey, kBlack},
                    {80, 1, 'B', kGrey, kBlack},
                    {1, 2, 'C', kGrey, kBlack},
                    {2, 2, ' ', kGrey, kBlack}}});
  // ESC[2J also takes the cursor home and keeps the colours set, so X is drawn on blue at the top
  // left. The cleared cells turn black, not blue, unlike those of the partial erases below.
  cases.push_back({"ClearScreenStartsAgain",
                   "clear.ans",
                   kBlocks + kBlocks + "\x1b[44m\x1b[2JX",
                   Ansi,
                   {},
                   {{1, 1, 'X', kGrey, kBlue}, {2, 1, ' ', kGrey, kBlack}}});
  // Three full rows with the cursor put in the middle one, at column 40, and a blue background
  // chosen. Erased cells take that blue, which tells them from untouched blocks on black. The
  // cursor's own cell is erased from either side, so column 40 is blue after ESC[K and after
  // ESC[1K.
  const std::string three_rows = kBlocks + kBlocks + kBlocks + "\x1b[2;40H\x1b[44m";
  const char* erase_reason = "ansilove draws through ESC[K, ESC[1K, ESC[2K, ESC[J and ESC[1J";
  cases.push_back({"EraseToRowEnd",
                   "k0.ans",
                   three_rows + "\x1b[K",
                   Ansi,
                   {},
                   {{39, 2, 0xDB, kGrey, kBlack},
                    {40, 2, ' ', kGrey, kBlue},
                    {80, 2, ' ', kGrey, kBlue},
                    {1, 3, 0xDB, kGrey, kBlack}},
                   erase_reason});
  // Columns 1 to 40 go, the cursor's included; column 41 is the first to stay.
  cases.push_back(
      {"EraseFromRowStart",
       "k1.ans",
       three_rows + "\x1b[1K",
       Ansi,
       {},
       {{1, 2, ' ', kGrey, kBlue}, {40, 2, ' ', kGrey, kBlue}, {41, 2, 0xDB, kGrey, kBlack}},
       erase_reason});
  // Both ends of row 2 are blank wherever the cursor stands in it, and the row above is untouched.
  cases.push_back(
      {"EraseRow",
       "k2.ans",
       three_rows + "\x1b[2K",
       Ansi,
       {},
       {{1, 2, ' ', kGrey, kBlue}, {80, 2, ' ', kGrey, kBlue}, {80, 1, 0xDB, kGrey, kBlack}},
       erase_reason});
  // From the cursor on, with row 3 erased from its first column; column 39 of row 2 stays.
  cases.push_back(
      {"EraseToScreenEnd",
       "j0.ans",
       three_rows + "\x1b[J",
       Ansi,
       {},
       {{39, 2, 0xDB, kGrey, kBlack}, {40, 2, ' ', kGrey, kBlue}, {1, 3, ' ', kGrey, kBlue}},
       erase_reason});
  // The mirror of the case above: row 1 whole, and row 2 up to and including column 40.
  cases.push_back(
      {"EraseFromScreenStart",
       "j1.ans",
       three_rows + "\x1b[1J",
       Ansi,
       {},
       {{1, 1, ' ', kGrey, kBlue}, {40, 2, ' ', kGrey, kBlue}, {41, 2, 0xDB, kGrey, kBlack}},
       erase_reason});
  // ESC[1;r;g;bt sets the foreground and ESC[0;r;g;bt the background, each leaving the other
  // alone, so C has both. ESC[31m replaces the RGB foreground but keeps the RGB background, and
  // ESC[0m drops both. Bold after an RGB foreground goes back to the palette: F is 7 + 8 = 15,
  // white, and not 5, 5, 5.
  cases.push_back({"PabloDrawColours",
                   "pablo.ans",
                   "A\x1b[1;255;128;0tB\x1b[0;10;20;200tC\x1b[31mD\x1b[0mE\x1b[1;5;5;5t\x1b[1mF",
                   Ansi,
                   {},
                   {{1, 1, 'A', kGrey, kBlack},
                    {2, 1, 'B', 0xFF8000, kBlack},
                    {3, 1, 'C', 0xFF8000, 0x0A14C8},
                    {4, 1, 'D', kRed, 0x0A14C8},
                    {5, 1, 'E', kGrey, kBlack},
                    {6, 1, 'F', kWhite, kBlack}}});
  cases.push_back({"SauceWidthAndIceColours",
                   "wide.ans",
                   std::string(100, 'W') + "\r\n\x1b[5;44mI" + Sauce(1, 1, 160, 2, 0x01),
                   Ansi,
                   {"-S"},
                   {{80, 1, 'W', kGrey, kBlack}, {1, 2, 'I', kGrey, kLightBlue}}});
  // After A the cursor is in column 2 and the next tab stop is column 9; moving 8 columns on would
  // give 10.
  cases.push_back({"TabStops",
                   "tab.ans",
                   "A\tB",
                   Ansi,
                   {},
                   {{9, 1, 'B', kGrey, kBlack}},
                   "ansilove moves a tab 8 columns on, not to the next tab stop as the PC does"});
  // Bytes above 0x7F are glyph numbers of the PC's character set and must come through unchanged,
  // not be read as Latin-1 or UTF-8.
  cases.push_back({"PlainText",
                   "info.nfo",
                   "Gruppe \xb3 Name\r\n\xc4\xc4\xc4",
                   Ansi,
                   {},
                   {{8, 1, 0xB3, kGrey, kBlack}, {3, 2, 0xC4, kGrey, kBlack}}});
  // BinaryText: 80 columns and iCE colours from SAUCE (which ansilove is told by its options: it
  // takes neither from the record).
  cases.push_back(
      {"BinaryText",
       "cells.bin",
       Cells({{'A', 0x9F}, {'B', 0x1E}}) + std::string(78 * 2, '\0') + Cells({{0xDB, 0x04}}) +
           std::string(79 * 2, '\0') + Sauce(5, 40, 0, 0, 0x01),
       converter::BinaryTextArt,
       {"-c", "80", "-i"},
       {{1, 1, 'A', kWhite, kLightBlue}, {2, 1, 'B', kYellow, kBlue}, {1, 2, 0xDB, kRed, kBlack}}});
  // XBin: own palette (entry 1 a pure red), a font of 8 rows, every kind of compressed run.
  const std::string checker = Font(
      256, 8, [](int glyph, int y) { return glyph == 'A' ? 0xFF : (y % 2 == 0 ? 0xAA : 0x55); });
  // A run's top two bits give its kind and the low six its length less one. 0x01 is two plain
  // cells; 0x42 three cells of one glyph with attributes 12, 13 and 94; 0x81 two cells of one
  // attribute; 0xC0 one repeated cell. That makes 2 + 3 + 2 + 1 = 8 cells for 4 x 2, and the
  // second run crosses the row's end, so its last C opens row 2. The literals are split so that a
  // hex escape does not swallow the letter after it: "\x01A" would be the one byte 0x1A.
  cases.push_back({"XBinCompressedWithPaletteAndFont",
                   "own.xb",
                   std::string("XBIN\x1a") + Little16(4) + Little16(2) + "\x08\x0f" +
                       Palette({{1, 63, 0, 0}}) + checker +
                       std::string("\x01"
                                   "A\x07"
                                   "B\x1f",
                                   5) +
                       std::string("\x42"
                                   "C\x12\x13\x94",
                                   5) +
                       std::string("\x81"
                                   "\x4e"
                                   "DE",
                                   4) +
                       std::string("\xc0"
                                   "F\x9c",
                                   3),
                   converter::XBinArt,
                   {},
                   {{1, 1, 'A', kGrey, kBlack},
                    {2, 1, 'B', kWhite, 0xFF0000},
                    {3, 1, 'C', 0x00AA00, 0xFF0000},
                    {1, 2, 'C', 0xAA0000, kLightBlue},
                    {2, 2, 'D', kYellow, 0xAA0000},
                    {4, 2, 'F', 0xFF5555, kLightBlue}}});
  // Flags 0x1A are a font (0x02), bright backgrounds (0x08) and 512 glyphs (0x10). Attribute bit
  // 0x08 then picks the upper half of the font while the colour stays bright: 0x0F gives glyph 321
  // in white, 0x07 glyph 65 in grey.
  cases.push_back({"XBin512Glyphs",
                   "big.xb",
                   std::string("XBIN\x1a") + Little16(2) + Little16(1) + "\x10\x1a" +
                       Font(512, 16, [](int glyph, int y) { return glyph >= 256 ? 0xFF : y; }) +
                       Cells({{'A', 0x0F}, {'A', 0x07}}),
                   converter::XBinArt,
                   {},
                   {{1, 1, 'A' + 256, kWhite, kBlack}, {2, 1, 'A', kGrey, kBlack}}});
  // Flags 0 mean blink, so 0x9F is white on blue (1) blinking, not on light blue (9). The length
  // is given because the literal ends in a zero byte that would otherwise be lost.
  cases.push_back({"XBinBlink",
                   "blink.xb",
                   std::string("XBIN\x1a") + Little16(2) + Little16(1) +
                       std::string("\x10\x00", 2) + Cells({{'A', 0x9F}, {'B', 0x07}}),
                   converter::XBinArt,
                   {},
                   {{1, 1, 'A', kWhite, kBlue, true}},
                   "ansilove gives every XBin bright backgrounds, also one whose flags ask for "
                   "blink"});
  // ArtWorx: the EGA palette's entries, the top bit a bright background.
  std::string ega;
  // Entry n is the grey n, n, n, so the colour found tells which of the 64 entries the reader
  // took. Colour 6 must come from entry 20 (widened to 0x51) and colour 8 from entry 56 (0xE3),
  // not from entries 6 and 8.
  for (int entry = 0; entry < 64; ++entry) ega += std::string(3, static_cast<char>(entry));
  std::string adf_cells;
  // Foreground and background are the same, so colour n fills the cell in column n + 1 whatever
  // the glyph.
  for (int colour = 0; colour < 16; ++colour) adf_cells += Cells({{'A', colour << 4 | colour}});
  adf_cells += Cells({{'A', 0x8F}});
  // Fills up to 160 cells, two rows of 80.
  adf_cells += std::string((160 - 17) * 2, '\0');
  cases.push_back({"Artworx",
                   "egapal.adf",
                   "\x01" + ega + Font(256, 16, [](int, int) { return 0xF0; }) + adf_cells,
                   converter::ArtworxArt,
                   {},
                   {{7, 1, 'A', 0x515151, 0x515151},
                    {9, 1, 'A', 0xE3E3E3, 0xE3E3E3},
                    {17, 1, 'A', 0xFFFFFF, 0xE3E3E3}}});
  // iCE Draw: a run of five cells, its own palette and font.
  std::string idf_cells = Cells({{'A', 0x07}, {'B', 0x1F}});
  // The word 1 marks a run; a 16-bit count and the cell to repeat follow. After two plain cells
  // the run takes columns 3 to 7.
  idf_cells += std::string("\x01\x00", 2) + Little16(5) + Cells({{'A', 0x12}});
  // 2 + 5 + 153 = 160 cells, the 80 x 2 that the header's corners (0, 0) and (79, 1) enclose.
  for (int cell = 0; cell < 153; ++cell) idf_cells += Cells({{'A', 0xCE}});
  cases.push_back(
      {"IceDraw",
       "runs.idf",
       std::string("\x04"
                   "1.4",
                   4) +
           Little16(0) + Little16(0) + Little16(79) + Little16(1) + idf_cells +
           Font(256, 16, [](int glyph, int y) { return glyph == 'A' ? 0xFF : y * 16 + y; }) +
           Palette({{1, 63, 0, 0}}),
       converter::IceDrawArt,
       {},
       {{2, 1, 'B', kWhite, 0xFF0000},
        {3, 1, 'A', 0x00AA00, 0xFF0000},
        {7, 1, 'A', 0x00AA00, 0xFF0000},
        {8, 1, 'A', kYellow, 0xFF5555},
        {1, 2, 'A', kYellow, 0xFF5555}}});
  // TundraDraw: 24-bit colours, a move to row 2, column 4 (0-based 1 and 3).
  cases.push_back({"TundraDraw",
                   "rgb.tnd",
                   std::string("\x18TUNDRA24") +
                       "\x02"
                       "A" +
                       Big32(0xFF8000) + "B" + std::string(84, 'B') + "\x01" + Big32(1) + Big32(3) +
                       "XY" +
                       std::string("\x06"
                                   "Z",
                                   2) +
                       Big32(0x102030) + Big32(0x405060) + std::string("\x06 ", 2) + Big32(0) +
                       Big32(0) + std::string(2000, ' '),
                   converter::TundraDrawArt,
                   {},
                   {{1, 1, 'A', 0xFF8000, kBlack},
                    {80, 1, 'B', 0xFF8000, kBlack},
                    {3, 2, 'B', 0xFF8000, kBlack},
                    {4, 2, 'X', 0xFF8000, kBlack},
                    {6, 2, 'Z', 0x102030, 0x405060}}});
  // PCBoard: @X colours, @CLS@.
  cases.push_back(
      {"PcBoard",
       "codes.pcb",
       "@X1FAB@X07C\r\nD@CLS@E@X4EF\r\nG",
       converter::PcBoardArt,
       {},
       {{1, 1, 'E', kGrey, kBlack}, {2, 1, 'F', kYellow, kRed}, {1, 2, 'G', kYellow, kRed}}});
  // PCBoard: @POS: moves to a column; a bright background blinks.
  cases.push_back(
      {"PcBoardPositionAndBlink",
       "pos.pcb",
       "@X07A@POS:10@B\r\n@XCFC",
       converter::PcBoardArt,
       {},
       {{2, 1, ' ', kGrey, kBlack}, {10, 1, 'B', kGrey, kBlack}, {1, 2, 'C', kWhite, kRed, true}},
       "ansilove writes @POS: out as text, and gives PCBoard art bright backgrounds"});
  return cases;
}

// ansilove's 8 x 16 glyphs, learned from its drawing of all 256 on 16 rows of 16.
std::optional<std::array<std::array<std::uint8_t, 16>, 256>> AnsiloveGlyphs(
    const std::filesystem::path& directory) {
  // One white-on-black cell for each code, so a white pixel in the drawing is a set bit of the
  // glyph.
  std::string cells;
  for (int code = 0; code < 256; ++code) cells += Cells({{code, 0x0F}});
  zktest::WriteFile(directory / "glyphs.bin", cells);
  // The exit code is not looked at: a failed run shows as a missing or misshapen image, which
  // gives nullopt below.
  converter_test::RunProgram({kAnsilove, "-q", "-c", "16", "-o", "glyphs.png", "glyphs.bin"},
                             directory);
  const auto png = converter_test::ReadFile(directory / "glyphs.png");
  if (!png) return std::nullopt;
  const std::optional<Image> image = converter_test::DecodePng(*png);
  // 16 cells of 8 pixels by 16 of 16 rows. Another size would make the positions computed below
  // wrong, so it is refused before a pixel is read.
  if (!image || image->width != 128 || image->height != 256) return std::nullopt;
  std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < 16; ++y) {
      std::uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        // Code 65 stands in column 65 % 16 = 1 and row 65 / 16 = 4, so its pixels start at (8,
        // 64). The leftmost pixel becomes bit 0x80, the bit order of the fonts in the files.
        if (image->At((code % 16) * 8 + x, (code / 16) * 16 + y) == kWhite)
          bits = static_cast<std::uint8_t>(bits | 0x80 >> x);
      }
      glyphs[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)] = bits;
    }
  }
  return glyphs;
}

class SceneFormats : public converter_test::ConverterTest,
                     public ::testing::WithParamInterface<SceneCase> {};

// Two stages: the sampled cells are compared first, with or without ansilove, and then the whole
// picture pixel by pixel, painted here from the reader's cells and from ansilove's file.
TEST_P(SceneFormats, CellsAreThoseTheFileHoldsAndAnsiloveDraws) {
  const SceneCase& c = GetParam();
  const ArtRead read = c.read(BytesOf(c.bytes));
  for (const Found& cell : c.cells) {
    EXPECT_EQ(FoundAt(read.art, cell.column, cell.row), cell);
  }
  // Returns as passed, not as skipped, since the cells have been checked by now.
  if (*c.unlike_ansilove != '\0' || ::access(kAnsilove, X_OK) != 0) return;

  const auto glyphs = AnsiloveGlyphs(dir_);
  ASSERT_TRUE(glyphs) << "ansilove's glyphs could not be learned";
  // Written under the case's own name, because ansilove goes by the extension.
  zktest::WriteFile(dir_ / c.file_name, c.bytes);
  std::vector<std::string> command = {kAnsilove, "-q"};
  command.insert(command.end(), c.ansilove_options.begin(), c.ansilove_options.end());
  command.insert(command.end(), {"-o", "ansilove.png", c.file_name});
  const converter_test::ProcessResult result = converter_test::RunProgram(command, dir_);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto png = converter_test::ReadFile(dir_ / "ansilove.png");
  ASSERT_TRUE(png);
  const std::optional<Image> theirs = converter_test::DecodePng(*png);
  ASSERT_TRUE(theirs);

  const converter::ForeignArt& art = read.art;
  // Art without a font of its own is drawn with the learned glyphs, which are 16 rows high.
  const int height = art.font ? art.font->height : 16;
  // Guards the division below: the cells must be 8 pixels wide.
  ASSERT_EQ(theirs->width % 8, 0);
  // Only columns that both have are compared, but rows go to the longer of the two, so a row
  // missing from the art or from ansilove's image still shows unless it is blank.
  const int columns = std::min(theirs->width / 8, art.Columns());
  const int rows = std::max(theirs->height / height, art.Rows());
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const converter::ForeignCell cell = art.At(column, row);
      const Found found = FoundAt(art, column, row);
      for (int y = 0; y < height; ++y) {
        // The file's font takes the full glyph number, up to 511; the learned table has 256
        // entries, hence the mask.
        const std::uint8_t bits = art.font
                                      ? art.font->Row(cell.glyph, y)
                                      : (*glyphs)[cell.glyph & 0xFFU][static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
          const std::uint32_t ours =
              (bits & (0x80 >> x)) != 0 ? found.foreground : found.background;
          const int px = (column - 1) * 8 + x;
          const int py = (row - 1) * height + y;
          // Rows beyond ansilove's image are blank in ours.
          const std::uint32_t drawn = py < theirs->height ? theirs->At(px, py) : kBlack;
          // An assertion, so the first wrong pixel ends the test instead of one shifted cell
          // reporting thousands.
          ASSERT_EQ(ours, drawn) << "cell (" << column << ", " << row << ") pixel (" << x << ", "
                                 << y << "): ours glyph " << cell.glyph << ", "
                                 << ::testing::PrintToString(found);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneFormats, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SceneCase>& param_info) {
                           // GoogleTest needs these names unique and made of letters, digits and
                           // underscores.
                           return std::string(param_info.param.name);
                         });

// The converter's own XBin and BinaryText, and its ANSI art drawn by ansilove in 9-dot cells,
// are pixel for pixel what its PNG images draw (with 9-pixel cells for the last), in both layouts.
// The picture has no blinking cell: ansilove draws XBin's blink bit always as a bright background
// and a blinking cell of BinaryText on black on a dark grey one.
class OwnScenePictures : public converter_test::ConverterTest,
                         public ::testing::WithParamInterface<int> {};

// One picture is converted twice, to a scene format that ansilove then draws and to our own PNG,
// and the two images are compared.
TEST_P(OwnScenePictures, AreWhatAnsiloveDraws) {
  if (::access(kAnsilove, X_OK) != 0) GTEST_SKIP() << "ansilove is not installed";
  const int rows = GetParam();
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same picture in each
  // run.
  unsigned state = 2024;
  converter_test::WriteFile(dir_ / "BILD.ZKR", converter_test::PictureOf(rows, [&](int, int) {
                              state = state * 1103515245 + 12345;
                              // Pattern 0 to 12 and colour 1 to 15 make codes from 21 to 12 * 20 +
                              // 15 = 255, which just fits a byte; pattern 0 gives the empty cell 0
                              // without a colour.
                              const int pattern = static_cast<int>((state >> 16) % 13);
                              const int colour = static_cast<int>((state >> 8) % 15) + 1;
                              return pattern == 0 ? 0 : pattern * 20 + colour;
                            }));
  // ansilove has to be told of the 8-row font for 50 rows. XBin is left out of this further down,
  // as that format can carry its font itself.
  const std::vector<std::string> font =
      rows == 50 ? std::vector<std::string>{"-f", "80x50"} : std::vector<std::string>{};
  struct Way {
    std::vector<std::string> ours;  // the options of our output, written as OUT
    std::string file;
    std::vector<std::string> ansilove;
    std::vector<std::string> reference;  // the options of the PNG image it must equal
  };
  const std::vector<Way> ways = {
      {{"-f", "xbin"}, "OUT.xb", {}, {}},
      {{"-f", "bin"}, "OUT.bin", {"-c", "80"}, {}},
      {{"-f", "ans"}, "OUT.ans", {"-b", "9"}, {"--cell-width", "9"}},
      {{"-f", "bin"}, "OUT.bin", {"-c", "80", "-b", "9"}, {"--cell-width", "9"}},
  };
  for (const Way& way : ways) {
    std::vector<std::string> ours = way.ours;
    ours.insert(ours.end(), {"-o", way.file, "BILD.ZKR"});
    ASSERT_EQ(Convert(ours).exit_code, 0);
    std::vector<std::string> reference = way.reference;
    reference.insert(reference.end(), {"-f", "png", "-o", "REF.png", "BILD.ZKR"});
    // The output names are used again in each round, so a failed conversion must stop here, or the
    // comparison would read the image of the round before.
    ASSERT_EQ(Convert(reference).exit_code, 0);
    std::vector<std::string> command = {kAnsilove, "-q"};
    if (way.file != "OUT.xb") command.insert(command.end(), font.begin(), font.end());
    command.insert(command.end(), way.ansilove.begin(), way.ansilove.end());
    command.insert(command.end(), {"-o", "ANSILOVE.png", way.file});
    ASSERT_EQ(converter_test::RunProgram(command, dir_).exit_code, 0);
    const std::optional<Image> theirs =
        converter_test::DecodePng(converter_test::ReadFile(dir_ / "ANSILOVE.png").value_or(""));
    const std::optional<Image> expected =
        converter_test::DecodePng(converter_test::ReadFile(dir_ / "REF.png").value_or(""));
    ASSERT_TRUE(theirs && expected) << way.file;
    ASSERT_EQ(theirs->width, expected->width) << way.file;
    // ansilove's image may be shorter than ours but not taller; the missing rows are then compared
    // with black.
    ASSERT_LE(theirs->height, expected->height) << way.file;
    // ansilove ends ANSI art at its last row written; below it our image is black.
    for (int y = 0; y < expected->height; ++y) {
      for (int x = 0; x < expected->width; ++x) {
        const std::uint32_t drawn = y < theirs->height ? theirs->At(x, y) : kBlack;
        ASSERT_EQ(drawn, expected->At(x, y))
            << way.file << " with " << ::testing::PrintToString(way.ansilove) << ": pixel (" << x
            << ", " << y << ")";
      }
    }
  }
}

// 25 rows use ansilove's default font, 50 rows its 80x50 one.
INSTANTIATE_TEST_SUITE_P(Layouts, OwnScenePictures, ::testing::Values(25, 50),
                         converter_test::RowsName());

}  // namespace
