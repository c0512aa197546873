#include "converter/formats/binary_text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"
#include "converter/formats/text_cells.h"

namespace converter {
namespace {

// The width of BinaryText that SAUCE does not give.
constexpr int kDefaultColumns = 160;

}  // namespace

ArtRead BinaryTextArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const int columns = sauce.data_type == SauceDataType::kBinaryText && sauce.columns > 0
                          ? sauce.columns
                          : kDefaultColumns;
  const std::size_t cells = data_end / 2;
  if (cells == 0) throw std::runtime_error("a BinaryText file of no cells");
  const auto width = static_cast<std::size_t>(columns);
  const std::size_t whole_rows = (cells + width - 1) / width;
  const int rows = static_cast<int>(std::min<std::size_t>(whole_rows, AnsiScreen::kMostRows));
  ForeignArt art(std::min(columns, AnsiScreen::kColumns));
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= art.Columns(); ++column) {
      const std::size_t cell =
          static_cast<std::size_t>(row - 1) * width + static_cast<std::size_t>(column - 1);
      if (cell >= cells) break;
      art.Cell(column, row) =
          CellOfAttribute(file[2 * cell], file[2 * cell + 1], sauce.ice_colours);
    }
  }
  art.Cell(1, rows);
  return ArtRead{.columns = columns,
                 .source_rows = rows,
                 .whole_rows = static_cast<int>(
                     std::min<std::size_t>(whole_rows, std::numeric_limits<int>::max())),
                 .sauce = sauce,
                 .art = std::move(art)};
}

std::vector<std::uint8_t> ReadBinaryText(const ReadRequest& request) {
  return PictureOfArt(BinaryTextArt(request.bytes), request);
}

std::string WriteBinaryText(const WriteRequest& request) {
  std::string out = TextMemoryOf(request.canvas);
  out += SauceOfPicture(request, SauceDataType::kBinaryText,
                        static_cast<std::uint8_t>(Canvas::Columns() / 2), out.size());
  return out;
}

}  // namespace converter
