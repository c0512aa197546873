#include "picture/draw.h"

#include "console/console.h"

namespace picture {
namespace {

template <int Rows>
DecodedCell DrawGridCanvas(console::Model& screen, const Picture<Rows>& grid) {
  constexpr int kLastRow = Rows - 1;
  screen.SetWindow(1, kFirstCanvasRow, console::kColumns, kLastRow);
  screen.ClearWindow();
  DecodedCell last;
  for (int column = 1; column <= kLastCanvasColumn; ++column) {
    for (int row = kFirstCanvasRow; row <= kLastRow; ++row) {
      screen.MoveCursor(column, row - 1);  // the window starts at screen row 2
      last = DrawCellAtCursor(screen, grid.At(column, row));
    }
  }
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
