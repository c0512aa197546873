#include "converter/matching/art_match.h"

#include <array>
#include <optional>

#include "converter/canvas/cell_codes.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/eye_match.h"

namespace converter {
namespace {

LinearColour LinearOfRgb(std::uint32_t rgb) {
  return {LinearOf(rgb >> 16), LinearOf(rgb >> 8), LinearOf(rgb)};
}

}  // namespace

std::vector<picture::CellCode> CodesOfArt(const ForeignArt& art, int first_row, int columns,
                                          int rows, const CellGlyphs& canvas_glyphs,
                                          const std::function<const CellGlyphs&()>& art_glyphs,
                                          WorkThreads* helpers) {
  const int height = canvas_glyphs.Height();
  const int width = columns * kCellWidth;
  const bool vga_drawn = art.VgaDrawn();
  std::vector<LinearColour> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(rows * height));
  std::vector<int> fixed(static_cast<std::size_t>(columns * rows), kFreeCell);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ForeignCell cell = art.At(column + 1, first_row + row);
      const auto at = static_cast<std::size_t>(row * columns + column);
      if (vga_drawn) {
        const CellLook look = VgaLookOf(art, cell);
        if (look.background == 0) {
          const std::optional<picture::CellCode> exact = CodeOfCanvasCell(
              console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, look.blinks)});
          if (exact) fixed[at] = *exact;
        }
      }
      if (fixed[at] != kFreeCell) continue;  // drawn from its code
      const LinearColour foreground = LinearOfRgb(
          cell.foreground_is_rgb ? cell.foreground_rgb : art.palette[cell.foreground & 15U]);
      const LinearColour background = LinearOfRgb(
          cell.background_is_rgb ? cell.background_rgb : art.palette[cell.background & 15U]);
      // A blinking glyph shows half the time: the mean of both phases.
      const LinearColour lit = cell.blinks ? LinearColour{(foreground.red + background.red) / 2,
                                                          (foreground.green + background.green) / 2,
                                                          (foreground.blue + background.blue) / 2}
                                           : foreground;
      for (int y = 0; y < height; ++y) {
        const std::uint8_t bits =
            art.font ? art.font->Row(cell.glyph, y * art.font->height / height)
                     : art_glyphs().Row(static_cast<std::uint8_t>(cell.glyph & 0xFF), y);
        for (int x = 0; x < kCellWidth; ++x) {
          pixels[static_cast<std::size_t>((row * height + y) * width + column * kCellWidth + x)] =
              (bits & (0x80 >> x)) != 0 ? lit : background;
        }
      }
    }
  }
  return MatchByEye(pixels, columns, rows, canvas_glyphs, fixed, helpers);
}

}  // namespace converter
