#include "picture/draw.h"

#include <algorithm>
#include <array>

#include "console/console.h"

namespace picture {
namespace {

// Draws the canvas row by row into the model's cells, each row marked once, and leaves the
// cursor and the colour where drawing every cell at its position column by column leaves them:
// the same screen for a fraction of the work.
template <int Rows>
DecodedCell DrawGridCanvas(console::Model& screen, const Picture<Rows>& grid) {
  constexpr int kLastRow = Rows - 1;
  screen.SetWindow(1, kFirstCanvasRow, console::kColumns, kLastRow);
  screen.ClearWindow();
  const int background = console::BackgroundOf(screen.Attribute());
  // The screen cell of every code in this background, once: a cell is then a look-up, and kept
  // or replaced by a choice of values, not of ways (the codes are what the picture makes them).
  std::array<console::Cell, 256> cell_of_code;
  for (std::size_t code = 0; code < cell_of_code.size(); ++code) {
    const DecodedCell& decoded = kDecodedCells[code];
    cell_of_code[code] = {decoded.glyph,
                          console::AttributeOf(decoded.colour, background, decoded.colour > 15)};
  }
  std::array<console::Cell, console::kColumns> cells;
  for (int row = kFirstCanvasRow; row <= kLastRow; ++row) {
    std::copy_n(screen.RowCells(row), cells.size(), cells.begin());
    for (int column = 1; column <= kLastCanvasColumn; ++column) {
      const console::Cell drawn = cell_of_code[grid.At(column, row)];
      console::Cell& cell = cells[static_cast<std::size_t>(column - 1)];
      cell = drawn.ch != ' ' ? drawn : cell;
    }
    screen.PutRow(row, cells);
  }
  // The colour of the last cell drawn, column by column; the cursor after the last cell, which
  // moves on only when that cell is drawn.
  for (int column = kLastCanvasColumn; column >= 1; --column) {
    int row = kLastRow;
    while (row >= kFirstCanvasRow && kDecodedCells[grid.At(column, row)].glyph == ' ') --row;
    if (row >= kFirstCanvasRow) {
      screen.SetTextColour(kDecodedCells[grid.At(column, row)].colour);
      break;
    }
  }
  const DecodedCell last = kDecodedCells[grid.At(kLastCanvasColumn, kLastRow)];
  const int window_row = kLastRow - kFirstCanvasRow + 1;
  screen.MoveCursor(last.glyph == ' ' ? kLastCanvasColumn : kLastCanvasColumn + 1, window_row);
  return last;
}

}  // namespace

DecodedCell DrawCellAtCursor(console::Model& screen, CellCode code) {
  const DecodedCell decoded = DecodeCell(code);
  if (decoded.glyph != ' ') {
    screen.SetTextColour(decoded.colour);
    screen.WriteChar(decoded.glyph);
  }
  return decoded;
}

DecodedCell DrawCellAtCursor(CellCode code) {
  return DrawCellAtCursor(console::Screen(), code);
}

DecodedCell DrawCanvas(console::Model& screen, const Picture25& grid) {
  return DrawGridCanvas(screen, grid);
}

DecodedCell DrawCanvas(console::Model& screen, const Picture50& grid) {
  return DrawGridCanvas(screen, grid);
}

DecodedCell DrawCanvas(const Picture25& grid) {
  return DrawGridCanvas(console::Screen(), grid);
}

DecodedCell DrawCanvas(const Picture50& grid) {
  return DrawGridCanvas(console::Screen(), grid);
}

}  // namespace picture
