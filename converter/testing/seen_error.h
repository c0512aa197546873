// How unlike two drawings look from a viewing distance: both blurred in linear light, then the
// mean OKLab distance of their pixels. The measure the eye's matcher is judged by.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/image_fit.h"

namespace converter {

// The mean OKLab distance of two planes of `width` x `height` pixels (linear light, row by row)
// after both are blurred with a Gaussian of `sigma` pixels, everything outside them black.
double SeenDistance(std::span<const LinearColour> one, std::span<const LinearColour> other,
                    int width, int height, double sigma);

// Cells as the VGA draws them (with `glyphs`, blinking cells in their visible phase), in linear
// light: `looks` row by row, `columns` to a row.
std::vector<LinearColour> DrawnLooks(std::span<const CellLook> looks, int columns,
                                     const CellGlyphs& glyphs);

// A picture's cells of a box drawn as the VGA draws them (with `glyphs`, blinking cells in their
// visible phase), in linear light: `codes` row by row, `columns` to a row.
std::vector<LinearColour> DrawnCodes(std::span<const std::uint8_t> codes, int columns,
                                     const CellGlyphs& glyphs);

// The largest fall of lightness along a ramp seen from where a cell's pixels blend: `profile`
// holds one colour for each pixel column (its mean over the ramp's rows), blurred along the ramp
// by a Gaussian of a cell's width (the ends held), in OKLab, at each cell's centre; the largest
// fall from one cell's centre to the next.
double LargestLightnessFall(std::span<const LinearColour> profile);

}  // namespace converter
