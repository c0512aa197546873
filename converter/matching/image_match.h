// The pen's code whose drawing is nearest to a cell's part of an image, by the squared OKLab
// error of their pixels, over all 181 of them: the empty cell and 12 patterns x 15 colours on
// black.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/colour_error.h"
#include "picture/cell.h"

namespace converter {

class ImageCellMatcher {
 public:
  // The candidates as `glyphs` draw them.
  explicit ImageCellMatcher(const CellGlyphs& glyphs);

  struct Match {
    picture::CellCode code = 0;
    float error = 0;  // mean squared OKLab error per pixel
  };

  // The nearest code to a cell's pixels (8 x the glyphs' height, row by row); of equal ones the
  // empty cell, else the lower pattern, then the lower colour.
  Match Nearest(std::span<const Oklab> pixels) const;

  int PixelsPerCell() const { return pixels_per_cell_; }

 private:
  // A pattern's lit pixels; every other pixel of the cell is black.
  struct Pattern {
    std::vector<std::uint16_t> lit;
    int pattern = 0;
  };

  int pixels_per_cell_;
  std::vector<Pattern> patterns_;
  std::array<Oklab, 16> colours_{};
  std::array<float, 16> squared_norms_{};
};

}  // namespace converter
