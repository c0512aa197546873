#include "converter/formats/picture_file.h"

#include <algorithm>
#include <stdexcept>

#include "converter/canvas/canvas.h"
#include "converter/formats/other_formats.h"
#include "picture/cell.h"

namespace converter {

std::vector<std::uint8_t> InLayout(std::span<const std::uint8_t> picture, int rows) {
  const int old_rows = static_cast<int>(picture.size() / picture::Picture25::kColumns);
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  const int last_row = std::min(old_rows, rows) - 1;
  for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
    for (int row = picture::kFirstCanvasRow; row <= last_row; ++row) {
      grid[picture::GridOffset(column, row, rows)] =
          picture[picture::GridOffset(column, row, old_rows)];
    }
  }
  return grid;
}

std::vector<std::uint8_t> ReadPictureFile(const ReadRequest& request) {
  if (!IsPictureSize(request.bytes.size())) {
    if (const std::optional<std::string_view> other = OtherFormatOf(request.bytes)) {
      throw std::runtime_error(std::string(*other) +
                               ", a format that Zellwandel does not read (Zellwandel --help "
                               "lists those it reads)");
    }
    throw std::runtime_error(std::string(request.size_text) +
                             ", not a picture (a picture has 2000 or 4000 bytes)");
  }
  if (request.rows == 0) return {request.bytes.begin(), request.bytes.end()};
  return InLayout(request.bytes, request.rows);
}

std::string WritePictureFile(const WriteRequest& request) {
  const std::vector<std::uint8_t> grid = InLayout(request.picture, request.canvas.Rows());
  return {grid.begin(), grid.end()};
}

bool RecognisesPictureFile(std::span<const std::uint8_t> bytes) {
  return IsPictureSize(bytes.size());
}

}  // namespace converter
