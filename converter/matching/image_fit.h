// An image fitted into the canvas: the box of cells it fills with its aspect kept, and its pixels
// brought to the pixels of those cells.
//
// The cells' pixels are not square. The PC shows its 640 x 400 pixels on a 4:3 monitor, so each
// is 1.2 times as tall as wide: an 8 x 16 cell (25 rows) stands for 8 x 19.2 square units of the
// image, an 8 x 8 cell (50 rows) for 8 x 9.6. The image keeps its aspect on that screen, and the
// same image fills the same part of the canvas in both layouts.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/matching/decoded_image.h"

namespace converter {

// How much taller than wide the PC's pixels are on its 4:3 monitor: (3 / 400) / (4 / 640).
inline constexpr double kPixelAspect = 1.2;

// The cells an image fills: its first column and row on the editor's screen, and its size in
// cells, centred on the canvas.
struct CellBox {
  int column = 1;
  int row = 2;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellBox&) const = default;
};

// The largest box of cells that shows an image of `width` x `height` pixels with its aspect kept
// on the canvas of the layout of `rows` (25 or 50), at least one cell each way.
CellBox FittedCellBox(int width, int height, int rows);

// The cells an image fills in the layout of `rows`. An image of the PC's whole screen, 640 x 400
// pixels (as the converter draws its pictures), lies on the screen as it is: the whole canvas,
// each cell the pixels under it. Any other is fitted (FittedCellBox).
CellBox ImageBoxOf(int width, int height, int rows);

// The image brought to `width` x `height` pixels by area averaging in linear light: each pixel
// the mean of the part of the image it covers (one source pixel, when enlarging), row by row.
// The image's rows are taken one at a time, as they are decoded.
std::vector<LinearColour> Resampled(const ImageRows& image, int width, int height);
std::vector<LinearColour> Resampled(const DecodedImage& image, int width, int height);

// The image's pixels on the box's cells (8 x `cell_height` pixels each), row by row: the part of
// the screen under the box for an image of the whole screen, else the image resampled. `width`
// and `height` are the image's own size, which tells whether it is of the whole screen; its rows
// may be fewer (an image decoded at a reduced scale).
std::vector<LinearColour> BoxPixels(const ImageRows& image, int width, int height,
                                    const CellBox& box, int cell_height);
std::vector<LinearColour> BoxPixels(const DecodedImage& image, const CellBox& box, int cell_height);

}  // namespace converter
