#include "converter/formats/artworx.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"
#include "converter/formats/text_cells.h"

namespace converter {
namespace {

constexpr std::size_t kPaletteAt = 1;
constexpr std::size_t kPaletteSize = 64 * 3;
constexpr std::size_t kFontAt = kPaletteAt + kPaletteSize;
constexpr int kFontHeight = 16;
constexpr std::size_t kFontSize = 256 * kFontHeight;
constexpr std::size_t kCellsAt = kFontAt + kFontSize;
constexpr int kColumns = 80;

// The entry of the EGA's 64 colours that each of the 16 text colours shows.
constexpr std::array<std::size_t, 16> kEgaEntryOfColour = {0,  1,  2,  3,  4,  5,  20, 7,
                                                           56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

ArtRead ArtworxArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const std::span<const std::uint8_t> bytes = file.first(data_end);
  ForeignArt art(kColumns);
  const std::span<const std::uint8_t> palette = Part(bytes, kPaletteAt, kPaletteSize, "palette");
  for (std::size_t colour = 0; colour < art.palette.size(); ++colour) {
    const std::size_t entry = 3 * kEgaEntryOfColour[colour];
    art.palette[colour] = RgbOfSixBits(palette[entry], palette[entry + 1], palette[entry + 2]);
  }
  SetFont(art, Part(bytes, kFontAt, kFontSize, "font"), kFontHeight, 256);
  const std::span<const std::uint8_t> cells = bytes.subspan(std::min(kCellsAt, bytes.size()));
  const std::size_t count = cells.size() / 2;
  if (count == 0) throw std::runtime_error("an ArtWorx file of no cells");
  const std::size_t whole_rows = (count + kColumns - 1) / kColumns;
  const int rows = static_cast<int>(std::min<std::size_t>(whole_rows, AnsiScreen::kMostRows));
  for (std::size_t cell = 0; cell < count && cell / kColumns < static_cast<std::size_t>(rows);
       ++cell) {
    art.Cell(static_cast<int>(cell % kColumns) + 1, static_cast<int>(cell / kColumns) + 1) =
        CellOfAttribute(cells[2 * cell], cells[2 * cell + 1], true);
  }
  return ArtRead{.columns = kColumns,
                 .source_rows = rows,
                 .whole_rows = static_cast<int>(
                     std::min<std::size_t>(whole_rows, std::numeric_limits<int>::max())),
                 .sauce = sauce,
                 .art = std::move(art)};
}

std::vector<std::uint8_t> ReadArtworx(const ReadRequest& request) {
  return PictureOfArt(ArtworxArt(request.bytes), request);
}

}  // namespace converter
