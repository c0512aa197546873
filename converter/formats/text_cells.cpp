#include "converter/formats/text_cells.h"

#include <stdexcept>

#include "console/cp437.h"

namespace converter {

ForeignCell CellOfAttribute(std::uint8_t glyph, std::uint8_t attribute, bool ice_colours) {
  ForeignCell cell;
  cell.glyph = glyph;
  cell.foreground = attribute & 0x0FU;
  const bool top = (attribute & 0x80U) != 0;
  cell.background =
      static_cast<std::uint8_t>(((attribute >> 4) & 0x07U) | (ice_colours && top ? 8U : 0U));
  cell.blinks = top && !ice_colours;
  return cell;
}

void SetPaletteOfSixBits(ForeignArt& art, std::span<const std::uint8_t> bytes) {
  for (std::size_t colour = 0; colour < art.palette.size(); ++colour) {
    art.palette[colour] =
        RgbOfSixBits(bytes[3 * colour], bytes[3 * colour + 1], bytes[3 * colour + 2]);
  }
}

void SetFont(ForeignArt& art, std::span<const std::uint8_t> bytes, int height, int glyphs) {
  ForeignFont font;
  font.height = height;
  font.glyphs = glyphs;
  font.rows.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(height * glyphs));
  art.font = std::move(font);
}

std::span<const std::uint8_t> Part(std::span<const std::uint8_t> bytes, std::size_t at,
                                   std::size_t count, const std::string& what) {
  if (at > bytes.size() || count > bytes.size() - at) {
    throw std::runtime_error("cut short: the file ends before its " + what);
  }
  return bytes.subspan(at, count);
}

std::string TextMemoryOf(const Canvas& canvas) {
  std::string memory;
  memory.reserve(static_cast<std::size_t>(2 * Canvas::Columns() * canvas.Rows()));
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const console::Cell& cell = canvas.At(column, row);
      memory += static_cast<char>(cell.ch);
      memory += static_cast<char>(cell.attr);
    }
  }
  return memory;
}

std::string SauceOfPicture(const WriteRequest& request, SauceDataType data_type,
                           std::uint8_t file_type, std::size_t data_size) {
  SauceFields fields;
  fields.title = console::Utf8ToCp437(request.name, '?');
  fields.date = SauceDate(request.modified);
  fields.data_type = data_type;
  fields.file_type = file_type;
  fields.columns = Canvas::Columns();
  fields.rows = request.canvas.Rows();
  fields.flags = data_type == SauceDataType::kXBin ? 0 : kSauceFlagsOfPictures;
  fields.font_name = data_type == SauceDataType::kXBin ? "" : SauceFontName(request.canvas.Rows());
  // Appended, not added: GCC 12 at -O3 takes "x" + std::string for an overlapping copy.
  std::string out(1, '\x1a');
  out.append(SauceRecord(fields, data_size));
  return out;
}

}  // namespace converter
