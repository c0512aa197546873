#include "converter/formats/tundra_draw.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"

namespace converter {
namespace {

constexpr std::string_view kSignature = "\x18TUNDRA24";
constexpr std::uint8_t kPosition = 1;
constexpr std::uint8_t kForeground = 2;
constexpr std::uint8_t kBackground = 4;
constexpr std::uint8_t kBoth = 6;
// Rows beyond those kept are counted, not drawn; a move goes no further down than this.
constexpr std::uint32_t kFarthestRow = 1U << 24;

}  // namespace

bool RecognisesTundraDraw(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

ArtRead TundraDrawArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const std::span<const std::uint8_t> bytes = file.first(data_end);
  if (!RecognisesTundraDraw(bytes))
    throw std::runtime_error("not a TundraDraw file (no signature)");
  const int columns = std::clamp(sauce.columns > 0 ? sauce.columns : AnsiScreen::kColumns, 1,
                                 AnsiScreen::kMostColumns);
  ForeignArt art(std::min(columns, AnsiScreen::kColumns));
  ForeignCell pen;
  pen.foreground_is_rgb = true;
  pen.background_is_rgb = true;
  pen.foreground_rgb = 0;  // as TundraDraw art is shown: black until a colour is set
  pen.background_rgb = 0;
  int column = 1;
  int row = 1;
  int whole_rows = 0;  // the lowest row drawn on, kept or not
  std::size_t at = kSignature.size();
  const auto number = [&]() -> std::uint32_t {
    if (at + 4 > bytes.size()) throw std::runtime_error("cut short: the file ends inside a move");
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[at]) << 24 |
                                static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                                static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    at += 4;
    return value;
  };
  const auto colour = [&]() { return number() & 0xFFFFFFU; };
  while (at < bytes.size()) {
    std::uint8_t glyph = bytes[at++];
    if (glyph == kPosition) {
      row = static_cast<int>(std::min<std::uint32_t>(number(), kFarthestRow)) + 1;
      column = static_cast<int>(std::min<std::uint32_t>(number(), AnsiScreen::kMostColumns)) + 1;
      continue;
    }
    if (glyph == kForeground || glyph == kBackground || glyph == kBoth) {
      const std::uint8_t control = glyph;
      if (at >= bytes.size()) break;
      glyph = bytes[at++];
      if (control != kBackground) pen.foreground_rgb = colour();
      if (control != kForeground) pen.background_rgb = colour();
    }
    whole_rows = std::max(whole_rows, row);
    if (row <= AnsiScreen::kMostRows && column <= art.Columns()) {
      ForeignCell& cell = art.Cell(column, row);
      cell = pen;
      cell.glyph = glyph;
    }
    if (++column > columns) {
      column = 1;
      ++row;
    }
  }
  const int rows = art.Rows();
  return ArtRead{.columns = columns,
                 .source_rows = rows,
                 .whole_rows = whole_rows,
                 .sauce = sauce,
                 .art = std::move(art)};
}

std::vector<std::uint8_t> ReadTundraDraw(const ReadRequest& request) {
  return PictureOfArt(TundraDrawArt(request.bytes), request);
}

}  // namespace converter
