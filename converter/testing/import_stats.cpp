#include "converter/testing/import_stats.h"

#include <array>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/ansi_import.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/colour_error.h"
#include "converter/testing/seen_error.h"
#include "picture/cell.h"

namespace converter {

ImportStats ImportStatsOf(const AnsiScreen& screen, int rows, GlyphCache& glyphs) {
  const int height = GlyphCache::CellHeightOf(rows);
  const std::vector<CellLook> cells = CanvasCellsOf(screen, rows);
  const std::vector<std::uint8_t> picture = PictureOfScreen(screen, rows, glyphs);
  const int columns = picture::kLastCanvasColumn;
  ImportStats stats;
  std::vector<std::uint8_t> codes;
  for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::uint8_t code = picture[picture::GridOffset(column, row, rows)];
      codes.push_back(code);
      const CellLook& look =
          cells[static_cast<std::size_t>((row - picture::kFirstCanvasRow) * columns + column - 1)];
      ++stats.cells;
      if (look.background == 0 &&
          CodeOfCanvasCell(console::Cell{
              look.glyph, console::AttributeOf(look.foreground, 0, look.blinks)}) == code) {
        ++stats.exact;
      }
    }
  }
  // The art as the VGA draws it (its visible phase), beside the picture.
  const CellGlyphs& art_glyphs = glyphs.WholeFontFor(height);
  const int width = columns * kCellWidth;
  const std::vector<LinearColour> art = DrawnLooks(cells, columns, art_glyphs);
  stats.seen_error = SeenDistance(art, DrawnCodes(codes, columns, glyphs.For(height)), width,
                                  (rows - 2) * height, 2);
  return stats;
}

}  // namespace converter
