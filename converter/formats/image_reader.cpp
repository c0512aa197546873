#include "converter/formats/image_reader.h"

#include "converter/formats/own_image.h"
#include "converter/matching/image_import.h"
#include "picture/cell.h"

namespace converter {

int ImageLayoutOf(const ReadRequest& request) {
  return request.rows != 0 ? request.rows : picture::Picture25::kRows;
}

std::vector<std::uint8_t> PictureOfImageRows(const ImageRows& image, int width, int height,
                                             const ReadRequest& request) {
  const int rows = ImageLayoutOf(request);
  return PictureOfImage(image, width, height, rows,
                        request.glyphs.For(GlyphCache::CellHeightOf(rows)), request.work_threads)
      .picture;
}

std::vector<std::uint8_t> PictureOfWholeImage(const DecodedImage& image,
                                              const ReadRequest& request) {
  for (const int rows : {picture::Picture25::kRows, picture::Picture50::kRows}) {
    if (request.rows != 0 && rows != request.rows) continue;
    if (auto grid = PictureOfOwnImage(image, rows, request.glyphs)) return *grid;
  }
  return PictureOfDecodedImage(image, request);
}

std::vector<std::uint8_t> PictureOfDecodedImage(const DecodedImage& image,
                                                const ReadRequest& request) {
  return PictureOfImageRows(RowsOf(image), image.width, image.height, request);
}

}  // namespace converter
