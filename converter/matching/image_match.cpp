#include "converter/matching/image_match.h"

#include <algorithm>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/glyphs/raster.h"

namespace converter {

// The error of a cell drawn with pattern g in colour f on black, summed over its pixels p of
// colour T(p), is the sum of |T(p) - f|^2 over the lit pixels and of |T(p)|^2 over the others
// (black is OKLab 0, 0, 0), which is |T|^2 summed over all pixels, minus 2 f . S(g), plus
// n(g) |f|^2, with S(g) the sum of T over the lit pixels and n(g) their number. So each cell
// takes one sum per pattern and then a dot product per candidate: the same figure as adding
// the pixels' errors one by one, for every candidate.
ImageCellMatcher::ImageCellMatcher(const CellGlyphs& glyphs)
    : pixels_per_cell_(kCellWidth * glyphs.Height()) {
  std::vector<std::uint8_t> drawing(static_cast<std::size_t>(pixels_per_cell_));
  for (int pattern = 1; pattern <= picture::kPatterns; ++pattern) {
    DrawCell(glyphs, LookOf(CanvasCellOf(picture::EncodeCell(pattern, 1))), BlinkPhase::kVisible,
             drawing.data(), kCellWidth);
    Pattern lit{{}, pattern};
    for (std::size_t at = 0; at < drawing.size(); ++at) {
      if (drawing[at] != 0) lit.lit.push_back(static_cast<std::uint16_t>(at));
    }
    patterns_.push_back(std::move(lit));
  }
  for (int colour = 0; colour < 16; ++colour) {
    const Oklab oklab = OklabOf(console::VgaColour(colour));
    colours_[static_cast<std::size_t>(colour)] = oklab;
    squared_norms_[static_cast<std::size_t>(colour)] = ColourError(oklab, Oklab{});
  }
}

ImageCellMatcher::Match ImageCellMatcher::Nearest(std::span<const Oklab> pixels) const {
  // In double: the three terms are of the size of the whole cell's error and cancel.
  double all = 0;
  for (const Oklab& pixel : pixels) all += ColourError(pixel, Oklab{});
  double best = all;
  picture::CellCode code = 0;
  for (const Pattern& pattern : patterns_) {
    double lightness = 0;
    double a = 0;
    double b = 0;
    for (const std::uint16_t at : pattern.lit) {
      lightness += pixels[at].lightness;
      a += pixels[at].a;
      b += pixels[at].b;
    }
    const auto lit = static_cast<double>(pattern.lit.size());
    for (int colour = 1; colour < 16; ++colour) {
      const Oklab& f = colours_[static_cast<std::size_t>(colour)];
      const double error = all - 2 * (f.lightness * lightness + f.a * a + f.b * b) +
                           lit * squared_norms_[static_cast<std::size_t>(colour)];
      if (error < best) {
        best = error;
        code = picture::EncodeCell(pattern.pattern, colour);
      }
    }
  }
  return {code, static_cast<float>(std::max(best, 0.0) / static_cast<double>(pixels.size()))};
}

}  // namespace converter
