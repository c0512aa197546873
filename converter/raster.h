// The canvas as pixels: each cell drawn with its glyph in its colours, blinking cells in their
// visible phase, 8 pixels wide and as high as the glyphs.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/canvas.h"
#include "converter/cell_glyphs.h"

namespace converter {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> colours;  // PC colour 0 to 15 of each pixel, row by row

  std::uint8_t At(int x, int y) const {
    return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  }
};

Raster RasterOf(const Canvas& canvas, const CellGlyphs& glyphs);

}  // namespace converter
