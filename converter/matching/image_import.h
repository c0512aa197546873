// Images read into pictures: fitted into the canvas with their aspect kept, or an image of the
// whole screen laid on it as it is (see image_fit.h), then each cell of the box the pen's code
// whose drawing is nearest to that part of the image.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/matching/decoded_image.h"
#include "converter/matching/image_fit.h"

namespace converter {

struct ImageImport {
  std::vector<std::uint8_t> picture;  // the cell codes, 2000 or 4000 bytes
  CellBox box;                        // the cells the image fills; every other cell is empty
  double mean_error = 0;              // of the box's pixels, squared OKLab distance
};

// The picture of an image in the layout of `rows`, its cells drawn with `glyphs`. With `dither`
// the error of each cell (in linear light, the mean of its pixels) is spread over the cells
// right of it and below it (7/16, 3/16, 5/16, 1/16), so that areas between two colours keep
// their mean colour.
ImageImport PictureOfImage(const DecodedImage& image, int rows, const CellGlyphs& glyphs,
                           bool dither);

}  // namespace converter
