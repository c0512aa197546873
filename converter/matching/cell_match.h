// The cell code whose drawing is nearest to a cell drawn as the VGA draws it, by the OKLab error
// of their pixels over both blink phases.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/colour_error.h"
#include "picture/cell.h"

namespace converter {

class CellMatcher {
 public:
  // `canvas_glyphs` draw the codes; `source_glyphs` (of the same height) draw the cells matched,
  // asked for only when a cell is not exactly what a code draws.
  CellMatcher(const CellGlyphs& canvas_glyphs, std::function<const CellGlyphs&()> source_glyphs);

  struct Match {
    picture::CellCode code = 0;
    bool exact = false;  // the cell is what the code draws on the canvas
    float error = 0;     // mean squared OKLab error per pixel and phase
  };

  // A cell that some code draws exactly (a pattern or blank on black) gives that code, a pen's
  // code where there is one; any other cell the code whose drawing is nearest, pen codes winning
  // a tie. Results are remembered by look.
  Match Nearest(const CellLook& look);

  // The code whose drawing is nearest to a cell given as its pixels in OKLab: both phases,
  // visible first, each 8 x the glyphs' height, row by row. Pen codes win a tie.
  Match NearestToPixels(std::span<const Oklab> pixels);

 private:
  struct Candidate {
    picture::CellCode code;
    std::vector<std::uint8_t> pixels;  // both phases, visible first
  };

  std::vector<std::uint8_t> Drawing(const CellGlyphs& glyphs, const CellLook& look) const;
  // The codes of distinct drawings, made at the first cell that needs them.
  void MakeCandidates();

  const CellGlyphs& canvas_glyphs_;
  std::function<const CellGlyphs&()> source_glyphs_;
  int pixels_per_phase_;
  std::vector<Candidate> candidates_;
  std::vector<Match> remembered_;
  std::vector<bool> known_;
};

}  // namespace converter
