#include "converter/formats/ice_draw.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"
#include "converter/formats/text_cells.h"

namespace converter {
namespace {

constexpr std::string_view kSignature =
    "\x04"
    "1.4";
constexpr std::size_t kHeaderSize = 12;
constexpr int kFontHeight = 16;
constexpr std::size_t kFontSize = 256 * kFontHeight;
constexpr std::size_t kPaletteSize = 48;
// The corners' largest coordinate read.
constexpr int kLargestColumn = 1000;

}  // namespace

bool RecognisesIceDraw(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

ArtRead IceDrawArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const std::span<const std::uint8_t> bytes = file.first(data_end);
  if (!RecognisesIceDraw(bytes)) throw std::runtime_error("not an iCE Draw file (no signature)");
  const std::span<const std::uint8_t> head = Part(bytes, 0, kHeaderSize, "header");
  const auto word = [&](std::size_t at) { return head[at] | head[at + 1] << 8; };
  const int x1 = word(4);
  const int y1 = word(6);
  const int x2 = word(8);
  const int y2 = word(10);
  if (x2 < x1 || y2 < y1 || x2 - x1 >= kLargestColumn) {
    throw std::runtime_error("an iCE Draw file whose corners make no area");
  }
  const int columns = x2 - x1 + 1;
  const int rows = std::min(y2 - y1 + 1, AnsiScreen::kMostRows);
  if (bytes.size() < kHeaderSize + kFontSize + kPaletteSize) {
    throw std::runtime_error("cut short: the file ends before its font and palette");
  }
  const std::size_t font_at = bytes.size() - kFontSize - kPaletteSize;
  ForeignArt art(std::min(columns, AnsiScreen::kColumns));
  SetFont(art, bytes.subspan(font_at, kFontSize), kFontHeight, 256);
  SetPaletteOfSixBits(art, bytes.subspan(font_at + kFontSize, kPaletteSize));
  const std::span<const std::uint8_t> data = bytes.subspan(kHeaderSize, font_at - kHeaderSize);
  int column = 1;
  int row = 1;
  const auto put = [&](std::uint8_t code, std::uint8_t attribute) {
    if (row > rows) return;
    if (column <= art.Columns()) art.Cell(column, row) = CellOfAttribute(code, attribute, true);
    if (++column > columns) {
      column = 1;
      ++row;
    }
  };
  for (std::size_t at = 0; at + 1 < data.size() && row <= rows;) {
    const std::uint8_t code = data[at];
    const std::uint8_t attribute = data[at + 1];
    at += 2;
    if (code == 1 && attribute == 0) {
      if (at + 4 > data.size()) break;
      const int count = data[at] | data[at + 1] << 8;
      for (int cell = 0; cell < count && row <= rows; ++cell) put(data[at + 2], data[at + 3]);
      at += 4;
    } else {
      put(code, attribute);
    }
  }
  art.Cell(1, rows);
  return ArtRead{.columns = columns,
                 .source_rows = rows,
                 .whole_rows = y2 - y1 + 1,
                 .sauce = sauce,
                 .art = std::move(art)};
}

std::vector<std::uint8_t> ReadIceDraw(const ReadRequest& request) {
  return PictureOfArt(IceDrawArt(request.bytes), request);
}

}  // namespace converter
