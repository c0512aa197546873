#include "converter/testing/import_stats.h"

#include "converter/formats/ansi_import.h"
#include "converter/matching/cell_match.h"
#include "picture/cell.h"

namespace converter {

ImportStats ImportStatsOf(const AnsiScreen& screen, int rows, GlyphCache& glyphs) {
  CellMatcher matcher = ScreenCellMatcher(glyphs, rows);
  const int shift = ShiftOntoCanvas(screen);
  ImportStats stats;
  for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
    for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
      const CellMatcher::Match match = matcher.Nearest(screen.At(column, row - shift));
      ++stats.cells;
      if (match.exact) ++stats.exact;
      stats.error_sum += match.error;
    }
  }
  return stats;
}

}  // namespace converter
