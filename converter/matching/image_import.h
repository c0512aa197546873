// Images read into pictures: fitted into the canvas with their aspect kept, or an image of the
// whole screen laid on it as it is (see image_fit.h), then the box's cells the pen's codes whose
// drawing looks most like the image from a viewing distance (eye_match.h).
#pragma once

#include <cstdint>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/decoded_image.h"
#include "converter/matching/image_fit.h"
#include "converter/matching/work_threads.h"

namespace converter {

struct ImageImport {
  std::vector<std::uint8_t> picture;  // the cell codes, 2000 or 4000 bytes
  CellBox box;                        // the cells the image fills; every other cell is empty
};

// The picture of an image of `width` x `height` pixels in the layout of `rows`, its cells drawn
// with `glyphs`; its rows (which may be fewer, decoded at a reduced scale) are taken as they come.
// The matcher may borrow threads of `helpers` (MatchByEye).
ImageImport PictureOfImage(const ImageRows& image, int width, int height, int rows,
                           const CellGlyphs& glyphs, WorkThreads* helpers = nullptr);
ImageImport PictureOfImage(const DecodedImage& image, int rows, const CellGlyphs& glyphs,
                           WorkThreads* helpers = nullptr);

}  // namespace converter
