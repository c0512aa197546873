#include "converter/formats/image_reader.h"

#include "converter/matching/image_import.h"
#include "picture/cell.h"

namespace converter {

std::vector<std::uint8_t> PictureOfDecodedImage(const DecodedImage& image,
                                                const ReadRequest& request) {
  const int rows = request.rows != 0 ? request.rows : picture::Picture25::kRows;
  return PictureOfImage(image, rows, request.glyphs.For(GlyphCache::CellHeightOf(rows))).picture;
}

}  // namespace converter
