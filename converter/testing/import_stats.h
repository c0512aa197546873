// How the canvas cells of a played screen's import come out, for tests and benchmarks.
#pragma once

#include "converter/formats/ansi_screen.h"
#include "converter/glyphs/glyph_cache.h"

namespace converter {

struct ImportStats {
  int cells = 0;          // canvas cells
  int exact = 0;          // cells some code draws exactly, kept as that code
  double seen_error = 0;  // the picture against the art, blurred by 2 pixels (SeenDistance)
};

// The canvas cells of PictureOfScreen's picture of `screen` in the layout of `rows`.
ImportStats ImportStatsOf(const AnsiScreen& screen, int rows, GlyphCache& glyphs);

}  // namespace converter
