// Art from elsewhere (ANSI art, and any format of cells with their own glyphs and colours) made
// into a picture's cell codes by the eye's matcher (eye_match.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "picture/cell.h"

namespace converter {

// The codes for a box of `columns` x `rows` cells of art (row by row): a cell that some code
// draws exactly (a pattern or a blank on black) is that code, a pen's code where there is one;
// the others are the pen's codes that make the box look most like the art as the VGA draws it
// (with `art_glyphs`, which must be as high as `canvas_glyphs`; a blinking cell as the mean of
// its two phases), chosen together so that neighbours mix as the eye mixes them.
std::vector<picture::CellCode> CodesOfArt(std::span<const CellLook> cells, int columns, int rows,
                                          const CellGlyphs& canvas_glyphs,
                                          const CellGlyphs& art_glyphs);

}  // namespace converter
