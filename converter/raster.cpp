#include "converter/raster.h"

namespace converter {

Raster RasterOf(const Canvas& canvas, const CellGlyphs& glyphs) {
  const int cell_height = glyphs.Height();
  Raster raster;
  raster.width = Canvas::Columns() * kCellWidth;
  raster.height = canvas.Rows() * cell_height;
  raster.colours.resize(static_cast<std::size_t>(raster.width) *
                        static_cast<std::size_t>(raster.height));
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const console::Cell& cell = canvas.At(column, row);
      const auto foreground = static_cast<std::uint8_t>(console::ForegroundOf(cell.attr));
      const auto background = static_cast<std::uint8_t>(console::BackgroundOf(cell.attr));
      for (int y = 0; y < cell_height; ++y) {
        const std::uint8_t bits = glyphs.Row(cell.ch, y);
        const std::size_t line = static_cast<std::size_t>((row - 1) * cell_height + y) *
                                 static_cast<std::size_t>(raster.width);
        for (int x = 0; x < kCellWidth; ++x) {
          const bool lit = (bits & (0x80 >> x)) != 0;
          raster.colours[line + static_cast<std::size_t>((column - 1) * kCellWidth + x)] =
              lit ? foreground : background;
        }
      }
    }
  }
  return raster;
}

}  // namespace converter
