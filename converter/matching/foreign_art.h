// Art made elsewhere as a plain grid of text cells, as its file gives them: each cell a code page
// 437 glyph in a foreground and a background colour of the file's palette (or a 24-bit colour of
// its own), drawn with the VGA's font or the file's own. Every reader of the art scene's formats
// gives one; the import turns its cells into a picture's cell codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/pc_colours.h"
#include "converter/glyphs/raster.h"

namespace converter {

struct ForeignCell {
  std::uint16_t glyph = ' ';    // 0-255; 256-511 only with a font of 512 glyphs
  std::uint8_t foreground = 7;  // 0-15, an entry of the art's palette
  std::uint8_t background = 0;  // 0-15; 8-15 come from iCE colours (blink as a bright background)
  bool blinks = false;
  bool foreground_is_rgb = false;  // foreground_rgb in place of the palette's entry
  bool background_is_rgb = false;
  std::uint32_t foreground_rgb = 0;  // 0xRRGGBB
  std::uint32_t background_rgb = 0;
  bool operator==(const ForeignCell&) const = default;
};

// A font of the file's own: 8 pixels wide, `height` rows a glyph, 256 or 512 glyphs, each row 8
// bits with the leftmost pixel in the high bit.
struct ForeignFont {
  int height = 16;
  int glyphs = 256;
  std::vector<std::uint8_t> rows;  // glyphs x height

  std::uint8_t Row(int glyph, int y) const {
    if (glyph < 0 || glyph >= glyphs || y < 0 || y >= height) return 0;
    return rows[static_cast<std::size_t>(glyph * height + y)];
  }
};

class ForeignArt {
 public:
  // `columns` wide (the art's own width), rows added as they are written.
  explicit ForeignArt(int columns) : columns_(columns) {}

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // The cell at column 1 onwards and row 1 onwards; a blank on black outside the art.
  ForeignCell At(int column, int row) const {
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return ForeignCell{};
    return cells_[Index(column, row)];
  }
  // The cell to write at column 1 to Columns() and row 1 onwards; the rows down to it are added.
  ForeignCell& Cell(int column, int row) {
    if (row > rows_) {
      cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(row));
      rows_ = row;
    }
    return cells_[Index(column, row)];
  }
  // Every row from `rows` on taken away (for a screen erased and played again).
  void KeepRows(int rows) {
    if (rows < rows_) {
      rows_ = rows;
      cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows));
    }
  }

  // The colours of palette entries 0-15 (0xRRGGBB): the VGA's unless the file has its own.
  std::array<std::uint32_t, 16> palette = console::kVgaPalette;
  std::optional<ForeignFont> font;

 private:
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
  }

  int columns_;
  int rows_ = 0;
  std::vector<ForeignCell> cells_;
};

// A colour of 6 bits a channel (0-63, as VGA palettes and art files store them) as 0xRRGGBB:
// each channel widened to 8 bits the way the VGA's digital-to-analogue converter spreads it, so
// that the VGA's own 6-bit values give its colours exactly.
constexpr std::uint32_t RgbOfSixBits(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const auto widen = [](std::uint8_t value) -> std::uint32_t {
    const std::uint32_t six = value & 0x3FU;
    return (six << 2) | (six >> 4);
  };
  return widen(red) << 16 | widen(green) << 8 | widen(blue);
}

// The PC colour nearest to an sRGB colour 0xRRGGBB by the OKLab distance (exactly it for a VGA
// colour).
std::uint8_t NearestVgaColour(std::uint32_t rgb);

// The look of a foreign cell in the VGA's colours, each 24-bit or palette colour as the nearest
// of them (a glyph of the second half of a 512-glyph font as its code in the first).
CellLook VgaLookOf(const ForeignArt& art, const ForeignCell& cell);

// Whether a cell draws nothing but black, in either phase of blinking: a black background (as
// VgaLookOf gives it), and a glyph without pixels (in the art's own font, where it has one) or in
// black.
bool DrawsOnlyBlack(const ForeignArt& art, const ForeignCell& cell);

}  // namespace converter
