// The cell codes of foreign art's cells: a cell that the VGA would draw as it stands (its palette,
// its font, no 24-bit colour) by its look; any other by its pixels as the file draws it, in its
// own colours and with its own font's glyph, so that a glyph of the file's font is matched by its
// own shape.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/cell_match.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/foreign_art.h"

namespace converter {

class ForeignCellMatcher {
 public:
  // `matcher` finds the codes; `source_glyphs` draw the cells of art without a font of its own
  // (asked for only when a cell is not exactly what a code draws).
  ForeignCellMatcher(const ForeignArt& art, CellMatcher& matcher,
                     std::function<const CellGlyphs&()> source_glyphs, int cell_height);

  CellMatcher::Match Nearest(const ForeignCell& cell);

 private:
  // The cell's pixels in OKLab, both phases, as the file draws it in cells of the layout's
  // height (the file's font scaled to it row by row).
  std::vector<Oklab> PixelsOf(const ForeignCell& cell);

  const ForeignArt& art_;
  CellMatcher& matcher_;
  std::function<const CellGlyphs&()> source_glyphs_;
  int cell_height_;
  bool vga_drawn_;
  std::unordered_map<std::uint64_t, CellMatcher::Match> remembered_;
};

}  // namespace converter
