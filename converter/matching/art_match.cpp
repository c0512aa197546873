#include "converter/matching/art_match.h"

#include <array>
#include <optional>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/eye_match.h"

namespace converter {

std::vector<picture::CellCode> CodesOfArt(std::span<const CellLook> cells, int columns, int rows,
                                          const CellGlyphs& canvas_glyphs,
                                          const CellGlyphs& art_glyphs) {
  const int height = canvas_glyphs.Height();
  const int width = columns * kCellWidth;
  std::array<LinearColour, 16> vga{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    vga[static_cast<std::size_t>(colour)] = {LinearOf(rgb >> 16), LinearOf(rgb >> 8),
                                             LinearOf(rgb)};
  }
  std::vector<LinearColour> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(rows * height));
  std::vector<int> fixed(cells.size(), kFreeCell);
  std::vector<std::uint8_t> visible(static_cast<std::size_t>(kCellWidth * height));
  std::vector<std::uint8_t> hidden(visible.size());
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const auto cell = static_cast<std::size_t>(row * columns + column);
      const CellLook& look = cells[cell];
      if (look.background == 0) {
        const std::optional<picture::CellCode> exact = CodeOfCanvasCell(
            console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, look.blinks)});
        if (exact) fixed[cell] = *exact;
      }
      DrawCell(art_glyphs, look, BlinkPhase::kVisible, visible.data(), kCellWidth);
      DrawCell(art_glyphs, look, BlinkPhase::kHidden, hidden.data(), kCellWidth);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const auto in = static_cast<std::size_t>(y * kCellWidth + x);
          const LinearColour& one = vga[visible[in]];
          const LinearColour& other = vga[hidden[in]];
          pixels[static_cast<std::size_t>((row * height + y) * width + column * kCellWidth + x)] = {
              (one.red + other.red) / 2, (one.green + other.green) / 2,
              (one.blue + other.blue) / 2};
        }
      }
    }
  }
  return MatchByEye(pixels, columns, rows, canvas_glyphs, fixed);
}

}  // namespace converter
