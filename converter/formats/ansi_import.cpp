#include "converter/formats/ansi_import.h"

#include <string>
#include <string_view>

#include "console/cp437.h"
#include "picture/cell.h"

namespace converter {
namespace {

// Rows of the screen kept: the larger layout, and one more for art shifted down a row.
constexpr int kKeptRows = picture::Picture50::kRows + 1;

bool IsBlankOnBlack(const CellLook& look) {
  const bool no_glyph = look.glyph == ' ' || look.glyph == 0 || look.glyph == 255;
  return look.background == 0 && (no_glyph || look.foreground == 0);
}

bool StartsWithEscapeSequence(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1B && bytes[1] == '[';
}

// Whether the bytes are UTF-8 with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(std::span<const std::uint8_t> bytes) {
  bool beyond = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t lead = bytes[at];
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    for (std::size_t next = 1; next < length; ++next) {
      if ((bytes[at + next] & 0xC0) != 0x80) return false;
    }
    beyond = beyond || length > 1;
    at += length;
  }
  return beyond;
}

}  // namespace

int LayoutFor(int source_rows, int asked_rows) {
  if (asked_rows != 0) return asked_rows;
  return source_rows == picture::Picture50::kRows ? picture::Picture50::kRows
                                                  : picture::Picture25::kRows;
}

int ShiftOntoCanvas(const AnsiScreen& screen) {
  for (int column = 1; column <= AnsiScreen::kColumns; ++column) {
    if (!IsBlankOnBlack(screen.At(column, 1))) return 1;
  }
  return 0;
}

std::vector<CellLook> CanvasCellsOf(const AnsiScreen& screen, int rows) {
  const int shift = ShiftOntoCanvas(screen);
  std::vector<CellLook> cells;
  cells.reserve(static_cast<std::size_t>(picture::kLastCanvasColumn * (rows - 2)));
  for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
    for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
      cells.push_back(screen.At(column, row - shift));
    }
  }
  return cells;
}

std::vector<std::uint8_t> PictureOfScreen(const AnsiScreen& screen, int rows, GlyphCache& glyphs) {
  const int height = GlyphCache::CellHeightOf(rows);
  const int columns = picture::kLastCanvasColumn;
  const std::vector<picture::CellCode> codes =
      CodesOfArt(CanvasCellsOf(screen, rows), columns, rows - 2, glyphs.For(height),
                 glyphs.WholeFontFor(height));
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
    for (int column = 1; column <= columns; ++column) {
      grid[picture::GridOffset(column, row, rows)] =
          codes[static_cast<std::size_t>((row - picture::kFirstCanvasRow) * columns + column - 1)];
    }
  }
  return grid;
}

AnsiScreen PlayAnsiArt(std::span<const std::uint8_t> bytes, int& source_rows) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(bytes, data_end);
  AnsiScreen screen(kKeptRows);
  screen.Play(std::string_view(reinterpret_cast<const char*>(bytes.data()), data_end),
              sauce.ice_colours);
  source_rows = sauce.present && sauce.rows > 0 ? sauce.rows : screen.RowsUsed();
  return screen;
}

std::vector<std::uint8_t> ReadAnsiArt(const ReadRequest& request) {
  int source_rows = 0;
  const AnsiScreen screen = PlayAnsiArt(request.bytes, source_rows);
  return PictureOfScreen(screen, LayoutFor(source_rows, request.rows), request.glyphs);
}

std::vector<std::uint8_t> ReadColouredText(const ReadRequest& request) {
  const std::string text = console::Utf8ToCp437(
      std::string_view(reinterpret_cast<const char*>(request.bytes.data()), request.bytes.size()),
      '?');
  AnsiScreen screen(kKeptRows);
  screen.Play(text, false);
  const int source_rows = screen.RowsUsed();
  return PictureOfScreen(screen, LayoutFor(source_rows, request.rows), request.glyphs);
}

bool RecognisesAnsiArt(std::span<const std::uint8_t> bytes) {
  std::size_t data_end = 0;
  if (ReadSauce(bytes, data_end).present) return true;
  return StartsWithEscapeSequence(bytes) && !IsUtf8BeyondAscii(bytes);
}

bool RecognisesColouredText(std::span<const std::uint8_t> bytes) {
  return StartsWithEscapeSequence(bytes) && IsUtf8BeyondAscii(bytes);
}

}  // namespace converter
