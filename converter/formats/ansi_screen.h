// ANSI art read as a screen: code page 437 text with escape sequences played on an 80-column
// screen that grows downwards, as ANSI art viewers and BBS terminals play it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "converter/glyphs/raster.h"

namespace converter {

// What a SAUCE record at the end of the file says, if there is one.
struct SauceInfo {
  bool present = false;
  int columns = 0;
  int rows = 0;
  bool ice_colours = false;  // blink means a bright background
};

// The SAUCE record of a file, if it ends with one; `data_end` is set to where the text ends
// (before the record, its comment block and the end-of-file mark).
SauceInfo ReadSauce(std::span<const std::uint8_t> bytes, std::size_t& data_end);

class AnsiScreen {
 public:
  static constexpr int kColumns = 80;

  // Rows beyond `kept_rows` are played but not kept.
  explicit AnsiScreen(int kept_rows);

  // Plays code page 437 text: printable bytes, CR, LF, TAB, SGR colours (bold, blink, reverse,
  // 30-37, 40-47, 90-97, 100-107, and 38/48 with 5;N or 2;R;G;B), cursor movement and
  // positioning (A, B, C, D, H, f, s, u), erasing (J, K); it ends at an end-of-file mark. With
  // `ice_colours` blink gives a bright background instead.
  void Play(std::string_view text, bool ice_colours);

  // The cell at column 1-80 and row 1 onwards (a blank on black outside what was written).
  CellLook At(int column, int row) const;
  // The number of rows the text reached.
  int RowsUsed() const { return rows_used_; }

 private:
  struct Pen {
    std::uint8_t foreground = 7;  // 0-15 as set; bold brightens 0-7
    std::uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };

  void Print(std::uint8_t glyph);
  void NewLine();
  void Sequence(char final_byte, const std::vector<int>& parameters, bool private_mode);
  void SelectGraphicRendition(const std::vector<int>& parameters);
  void Erase(int from_column, int to_column, int row);
  CellLook LookOfPen(std::uint8_t glyph) const;
  CellLook* CellAt(int column, int row);

  int kept_rows_;
  std::vector<CellLook> cells_;
  int column_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
  int saved_column_ = 1;
  int saved_row_ = 1;
  int rows_used_ = 0;
  bool ice_colours_ = false;
  Pen pen_;
};

// The PC colour nearest to an sRGB colour 0xRRGGBB (exactly it for a VGA colour).
std::uint8_t NearestVgaColour(std::uint32_t rgb);

}  // namespace converter
