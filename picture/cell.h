// The cell code of a picture, the pattern glyphs, and the two picture grids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace picture {

// One byte per cell: 0 empty, otherwise pattern number * 20 + colour.
using CellCode = std::uint8_t;

inline constexpr int kPatterns = 12;
// Pattern glyphs (code page 437) by pattern number 1 to 12; index 0 is unused.
inline constexpr std::array<std::uint8_t, kPatterns + 1> PatternTable = {
    0, 219, 176, 177, 178, 186, 205, 201, 187, 200, 188, 204, 185};

// The pattern number of a glyph of the table; 0 for 32 (blank) and anything else.
std::uint8_t PatternOfGlyph(std::uint8_t glyph);

// The canvas, the cells a picture is painted and shown in: columns 1 to 79 (column 80 is never
// painted) of rows 2 to the last but one (row 1 holds the status line, the last the menu line).
inline constexpr int kLastCanvasColumn = 79;
inline constexpr int kFirstCanvasRow = 2;

// The byte of cell (column, row) in a grid of `rows` rows: column-major, cell (c, r) at
// (c - 1) * rows + (r - 1), columns and rows counted from 1.
constexpr std::size_t GridOffset(int column, int row, int rows) {
  return static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows) +
         static_cast<std::size_t>(row - 1);
}

// A picture grid: 80 columns of `Rows` cell codes, laid out as GridOffset says.
template <int Rows>
struct Picture {
  static constexpr int kColumns = 80;
  static constexpr int kRows = Rows;
  static constexpr std::size_t kBytes = static_cast<std::size_t>(kColumns) * Rows;

  std::array<CellCode, kBytes> bytes{};

  static constexpr std::size_t Offset(int column, int row) { return GridOffset(column, row, Rows); }
  CellCode& At(int column, int row) { return bytes[Offset(column, row)]; }
  CellCode At(int column, int row) const { return bytes[Offset(column, row)]; }
  void Clear() { bytes.fill(0); }
};

using Picture25 = Picture<25>;
using Picture50 = Picture<50>;

// Pen to cell code: pattern number * 20 + colour, cut to a byte.
CellCode EncodeCell(int pattern, int colour);

struct DecodedCell {
  std::uint8_t glyph = 32;   // code page 437; 32 means nothing is drawn
  std::uint8_t pattern = 0;  // 0 to 12
  std::uint8_t colour = 0;   // code - 20 * pattern, modulo 256; above 15 it blinks
};

// Cell code back to glyph, pattern number and colour, by the chain of thresholds that both
// programs share.
DecodedCell DecodeCell(CellCode code);

// The same for every code, as a table made at compile time, for loops over whole grids.
extern const std::array<DecodedCell, 256> kDecodedCells;

}  // namespace picture
