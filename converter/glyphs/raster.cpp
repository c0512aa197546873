#include "converter/glyphs/raster.h"

namespace converter {

CellLook LookOf(const console::Cell& cell) {
  return CellLook{cell.ch, static_cast<std::uint8_t>(console::ForegroundOf(cell.attr)),
                  static_cast<std::uint8_t>(console::BackgroundOf(cell.attr)),
                  console::Blinks(cell.attr)};
}

void DrawCell(const CellGlyphs& glyphs, const CellLook& cell, BlinkPhase phase,
              std::uint8_t* pixels, std::size_t stride, int width) {
  const std::uint8_t foreground = cell.foreground;
  const std::uint8_t background = cell.background;
  const bool hidden = phase == BlinkPhase::kHidden && cell.blinks;
  for (int y = 0; y < glyphs.Height(); ++y) {
    const std::uint16_t bits = hidden ? 0 : CellRow(glyphs, cell.glyph, y, width);
    std::uint8_t* line = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      line[x] = (bits & (1U << (width - 1 - x))) != 0 ? foreground : background;
    }
  }
}

Raster RasterOf(const Canvas& canvas, const CellGlyphs& glyphs, BlinkPhase phase, int cell_width) {
  const int cell_height = glyphs.Height();
  Raster raster;
  raster.width = Canvas::Columns() * cell_width;
  raster.height = canvas.Rows() * cell_height;
  raster.colours.resize(static_cast<std::size_t>(raster.width) *
                        static_cast<std::size_t>(raster.height));
  const auto stride = static_cast<std::size_t>(raster.width);
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const std::size_t corner = static_cast<std::size_t>((row - 1) * cell_height) * stride +
                                 static_cast<std::size_t>((column - 1) * cell_width);
      DrawCell(glyphs, LookOf(canvas.At(column, row)), phase, raster.colours.data() + corner,
               stride, cell_width);
    }
  }
  return raster;
}

}  // namespace converter
