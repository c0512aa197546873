// ANSI art read as a screen: code page 437 text with escape sequences played on a screen of the
// art's width that grows downwards, as the PC's console placed it (a glyph in the last column
// moves the cursor to the next row at once), or, for text written for a terminal, as a terminal
// places it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/formats/sauce.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/foreign_art.h"

namespace converter {

// Where the cursor goes after a glyph in the last column, and where moves past the row's end
// take it.
enum class WrapRule {
  // The PC's: at once to the start of the next row, so that a line end after a full row makes
  // an empty row; `C` past the end of the row goes to the start of the next; a position beyond
  // the width is kept, and glyphs there are not drawn.
  kPc,
  // A terminal's: the cursor waits in the last column until the next glyph; moves and positions
  // stop at the last column.
  kTerminal,
};

class AnsiScreen {
 public:
  static constexpr int kColumns = 80;
  // The rows kept of the longest art: far more than any piece holds, and a bound on the memory a
  // file can claim with cursor moves.
  static constexpr int kMostRows = 10000;
  // The widest screen played: art wider than this wraps at it.
  static constexpr int kMostColumns = 1000;

  // Rows beyond `kept_rows` are played but not kept; only the first kColumns columns are kept.
  explicit AnsiScreen(int kept_rows, int columns = kColumns, WrapRule rule = WrapRule::kPc);

  // Plays code page 437 text: printable bytes, CR, LF, TAB, SGR colours (bold, blink, reverse,
  // 30-37, 40-47, 90-97, 100-107, and 38/48 with 5;N or 2;R;G;B), 24-bit colours of the form
  // ESC[0;R;G;Bt (background) and ESC[1;R;G;Bt (foreground), cursor movement and positioning
  // (A, B, C, D, G, H, f, s, u), erasing (J and K, each with 0, 1 or 2); it ends at an end-of-file
  // mark. With `ice_colours` blink gives a bright background instead.
  void Play(std::string_view text, bool ice_colours);

  // The cell at column 1-80 and row 1 onwards in the VGA's colours (a 24-bit colour as the
  // nearest of them); a blank on black outside what was written.
  CellLook At(int column, int row) const;
  // The number of rows the text reached.
  int RowsUsed() const { return rows_used_; }
  // The width the art is played at.
  int Columns() const { return columns_; }
  // The cells of the first 80 columns of the rows kept.
  const ForeignArt& Art() const { return art_; }
  ForeignArt TakeArt() && { return std::move(art_); }

 private:
  struct Pen {
    std::uint8_t foreground = 7;  // 0-15 as set; bold brightens 0-7
    std::uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool foreground_is_rgb = false;  // a 24-bit colour set by `t`, until an SGR colour
    bool background_is_rgb = false;
    std::uint32_t foreground_rgb = 0;
    std::uint32_t background_rgb = 0;
  };

  void Print(std::uint8_t glyph);
  void NewLine();
  void Sequence(char final_byte, const std::vector<int>& parameters, bool private_mode);
  void SelectGraphicRendition(const std::vector<int>& parameters);
  void TrueColour(const std::vector<int>& parameters);
  void Erase(int from_column, int to_column, int row);
  void EraseDisplay(int mode);
  ForeignCell CellOfPen(std::uint8_t glyph) const;
  ForeignCell* CellAt(int column, int row);

  int kept_rows_;
  int columns_;
  WrapRule rule_;
  ForeignArt art_{kColumns};
  int column_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
  int saved_column_ = 1;
  int saved_row_ = 1;
  int rows_used_ = 0;
  bool ice_colours_ = false;
  Pen pen_;
};

}  // namespace converter
