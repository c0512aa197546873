#include "converter/matching/image_import.h"

#include "converter/matching/eye_match.h"
#include "picture/cell.h"

namespace converter {

ImageImport PictureOfImage(const ImageRows& image, int image_width, int image_height, int rows,
                           const CellGlyphs& glyphs, WorkThreads* helpers) {
  ImageImport result;
  result.box = ImageBoxOf(image_width, image_height, rows);
  const CellBox& box = result.box;
  const std::vector<LinearColour> linear =
      BoxPixels(image, image_width, image_height, box, glyphs.Height());
  const std::vector<picture::CellCode> codes =
      MatchByEye(linear, box.columns, box.rows, glyphs, {}, helpers);
  result.picture.assign(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  for (int row = 0; row < box.rows; ++row) {
    for (int column = 0; column < box.columns; ++column) {
      result.picture[picture::GridOffset(box.column + column, box.row + row, rows)] =
          codes[static_cast<std::size_t>(row * box.columns + column)];
    }
  }
  return result;
}

ImageImport PictureOfImage(const DecodedImage& image, int rows, const CellGlyphs& glyphs,
                           WorkThreads* helpers) {
  return PictureOfImage(RowsOf(image), image.width, image.height, rows, glyphs, helpers);
}

}  // namespace converter
