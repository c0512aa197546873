#include "converter/canvas.h"

#include <algorithm>
#include <stdexcept>

#include "picture/cell.h"
#include "picture/draw.h"

namespace converter {
namespace {

// The redraw of the loaded picture on a fresh screen of its layout: the canvas window cleared,
// then every canvas cell drawn at its own position, column by column.
template <typename Grid>
void DrawCanvas(console::Model& screen, std::span<const std::uint8_t> picture) {
  Grid grid;
  std::copy(picture.begin(), picture.end(), grid.bytes.begin());
  screen.SetWindow(1, picture::kFirstCanvasRow, console::kColumns, Grid::kRows - 1);
  screen.ClearWindow();
  for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
    for (int row = picture::kFirstCanvasRow; row <= Grid::kRows - 1; ++row) {
      screen.MoveCursor(column, row - 1);
      picture::DrawCellAtCursor(screen, grid.At(column, row));
    }
  }
  screen.SetWindow(1, 1, console::kColumns, Grid::kRows);
}

}  // namespace

bool IsPictureSize(std::size_t bytes) {
  return bytes == picture::Picture25::kBytes || bytes == picture::Picture50::kBytes;
}

Canvas::Canvas(std::span<const std::uint8_t> picture)
    : screen_(picture.size() == picture::Picture50::kBytes ? picture::Picture50::kRows
                                                           : picture::Picture25::kRows) {
  if (picture.size() == picture::Picture50::kBytes) {
    DrawCanvas<picture::Picture50>(screen_, picture);
  } else if (picture.size() == picture::Picture25::kBytes) {
    DrawCanvas<picture::Picture25>(screen_, picture);
  } else {
    throw std::invalid_argument("not a picture size");
  }
}

}  // namespace converter
