// Art from elsewhere (ANSI art and every format of the art scene: cells of any glyph and colours,
// with the VGA's font and palette or the file's own) made into a picture's cell codes by the
// eye's matcher (eye_match.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/foreign_art.h"
#include "converter/matching/work_threads.h"
#include "picture/cell.h"

namespace converter {

// The codes for a box of `columns` x `rows` cells of `art` (row by row), the art's row
// `first_row` (1 onwards; rows outside the art are blank) at the box's top and its column 1 at
// the box's left. A cell that the VGA draws as the file draws it (a glyph of the file's font that
// is the VGA's glyph of that code, at the cells' height; colours of the palette that are the
// VGA's own, no 24-bit colour) and that some code draws exactly (a pattern or a blank on black)
// is that code, a pen's code where there is one. The others are the pen's codes that make the box
// look most like the art as the file draws it: its colours, its own font's glyph (scaled to the
// cells' height) or else the glyph of `art_glyphs` (the whole font at the canvas glyphs' height,
// asked for only then), a blinking cell as the mean of its two phases; chosen together, so that
// neighbours mix as the eye mixes them, on threads borrowed of `helpers` too (MatchByEye).
std::vector<picture::CellCode> CodesOfArt(const ForeignArt& art, int first_row, int columns,
                                          int rows, const CellGlyphs& canvas_glyphs,
                                          const std::function<const CellGlyphs&()>& art_glyphs,
                                          WorkThreads* helpers = nullptr);

}  // namespace converter
