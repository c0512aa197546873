#include "converter/canvas/canvas.h"

#include <algorithm>
#include <stdexcept>

#include "picture/cell.h"
#include "picture/draw.h"

namespace converter {
namespace {

// The redraw of the loaded picture on a fresh screen of its layout, as the programs draw it; then
// the whole screen is the window again.
template <typename Grid>
void DrawCanvas(console::Model& screen, std::span<const std::uint8_t> picture) {
  Grid grid;
  std::copy(picture.begin(), picture.end(), grid.bytes.begin());
  picture::DrawCanvas(screen, grid);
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
