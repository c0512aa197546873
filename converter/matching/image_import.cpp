#include "converter/matching/image_import.h"

#include "converter/matching/eye_match.h"
#include "converter/matching/image_match.h"
#include "picture/cell.h"

namespace converter {

ImageImport PictureOfImage(const DecodedImage& image, int rows, const CellGlyphs& glyphs) {
  const int height = glyphs.Height();
  ImageImport result;
  result.box = ImageBoxOf(image.width, image.height, rows);
  const CellBox& box = result.box;
  const int width = box.columns * kCellWidth;
  const std::vector<LinearColour> linear = BoxPixels(image, box, height);
  const std::vector<picture::CellCode> codes = MatchByEye(linear, box.columns, box.rows, glyphs);
  result.picture.assign(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  // Each cell's own error, pixel by pixel, beside the figure the search lowers.
  const ImageCellMatcher drawings(glyphs);
  std::vector<Oklab> cell(static_cast<std::size_t>(drawings.PixelsPerCell()));
  double error_sum = 0;
  for (int row = 0; row < box.rows; ++row) {
    for (int column = 0; column < box.columns; ++column) {
      const picture::CellCode code = codes[static_cast<std::size_t>(row * box.columns + column)];
      result.picture[picture::GridOffset(box.column + column, box.row + row, rows)] = code;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const LinearColour& pixel =
              linear[static_cast<std::size_t>(row * height + y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(column * kCellWidth + x)];
          cell[static_cast<std::size_t>(y * kCellWidth + x)] =
              OklabOfLinear(pixel.red, pixel.green, pixel.blue);
        }
      }
      error_sum += drawings.ErrorOf(code, cell);
    }
  }
  result.mean_error = error_sum / (static_cast<double>(box.columns) * box.rows);
  return result;
}

}  // namespace converter
