// Cell codes chosen as a person sees the picture: from a viewing distance, where a glyph's lit
// pixels blend with the black between them and with the neighbouring cells, and up close, where
// each cell shows its own colour and every line and chequer shows.
//
// The error of a drawing is the difference between the image and the drawing after both are
// low-passed in linear light, compared in OKLab: Gaussians of 2 and of 4 pixels (a quarter and
// a half of a cell's width) for the tones, of 1 pixel for each cell's colour, and the band
// between 1 and 4 pixels (their difference) for the structure, where the drawing should have
// edges and lines where the image has them and be as smooth as the image elsewhere. Each cell's
// choice changes the blurred drawing of its neighbours too, so the whole box is improved
// together: from even mixes of each cell's nearest tones, passes over the cells give each the
// code that lowers the error most, the others as they stand (the search of model-based
// halftoning, direct binary search, with cells for pixels). A change is judged on the points
// around the cell that the blurs reach, each pattern's blurred drawing made once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/image_fit.h"
#include "converter/matching/work_threads.h"
#include "picture/cell.h"

namespace converter {

// A cell whose code the matcher chooses; any other value of `fixed` keeps that code.
inline constexpr int kFreeCell = -1;

// The pen's codes (the empty code and 12 patterns x 15 colours on black) for a box of `columns`
// x `rows` cells, row by row, whose pixels are `pixels` (linear light, row by row, 8 x
// glyphs.Height() to a cell), so that the drawing looks like the pixels. `fixed` is empty (every
// cell chosen) or holds one value per cell: kFreeCell, or a code 0 to 255 that the cell keeps
// (drawn as the programs draw it, a blinking one as the mean of its two phases). The work goes on
// the caller's thread and on those that `helpers` has idle (none: the caller's alone); the
// codes are the same whatever the threads.
std::vector<picture::CellCode> MatchByEye(std::span<const LinearColour> pixels, int columns,
                                          int rows, const CellGlyphs& glyphs,
                                          std::span<const int> fixed = {},
                                          WorkThreads* helpers = nullptr);

// How unlike the pixels the drawing of `codes` (a box as MatchByEye's, any codes 0 to 255) looks,
// by the measure MatchByEye lowers: the blurred errors of every scale, weighed as it weighs them.
double EyeError(std::span<const LinearColour> pixels, std::span<const picture::CellCode> codes,
                int columns, int rows, const CellGlyphs& glyphs);

}  // namespace converter
