#include "converter/matching/art_match.h"

#include <algorithm>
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

// Which codes the art's font draws as `art_glyphs` (the whole font at the cells' height) draws
// them: every code without a font of its own, none with one of another height.
std::array<bool, 256> CodesDrawnAsVga(const ForeignArt& art, int height,
                                      const std::function<const CellGlyphs&()>& art_glyphs) {
  std::array<bool, 256> same{};
  if (!art.font) {
    same.fill(true);
    return same;
  }
  if (art.font->height != height) return same;
  const CellGlyphs& vga = art_glyphs();
  for (int code = 0; code < 256; ++code) {
    bool equal = true;
    for (int y = 0; y < height && equal; ++y) {
      equal = art.font->Row(code, y) == vga.Row(static_cast<std::uint8_t>(code), y);
    }
    same[static_cast<std::size_t>(code)] = equal;
  }
  return same;
}

// Whether the VGA draws the cell as the file draws it: a glyph that `vga_codes` holds, in colours
// of the palette that are the VGA's own.
bool DrawnAsVga(const ForeignArt& art, const ForeignCell& cell,
                const std::array<bool, 256>& vga_codes) {
  if (cell.foreground_is_rgb || cell.background_is_rgb || cell.glyph > 0xFF) return false;
  const auto own = [&art](std::uint8_t entry) {
    return art.palette[entry & 15U] == console::VgaColour(entry & 15);
  };
  return vga_codes[cell.glyph] && own(cell.foreground) && own(cell.background);
}

}  // namespace

std::vector<picture::CellCode> CodesOfArt(const ForeignArt& art, int first_row, int columns,
                                          int rows, const CellGlyphs& canvas_glyphs,
                                          const std::function<const CellGlyphs&()>& art_glyphs,
                                          WorkThreads* helpers) {
  const int height = canvas_glyphs.Height();
  const int width = columns * kCellWidth;
  const std::array<bool, 256> vga_codes = CodesDrawnAsVga(art, height, art_glyphs);
  std::vector<int> fixed(static_cast<std::size_t>(columns * rows), kFreeCell);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ForeignCell cell = art.At(column + 1, first_row + row);
      if (!DrawnAsVga(art, cell, vga_codes)) continue;
      const CellLook look = VgaLookOf(art, cell);
      if (look.background != 0) continue;
      const std::optional<picture::CellCode> exact = CodeOfCanvasCell(
          console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, look.blinks)});
      if (exact) fixed[static_cast<std::size_t>(row * columns + column)] = *exact;
    }
  }
  if (std::none_of(fixed.begin(), fixed.end(), [](int code) { return code == kFreeCell; })) {
    return {fixed.begin(), fixed.end()};  // every cell a code's own drawing: nothing to match
  }
  // Every cell is drawn, a kept one too: the matcher blurs the whole image, and the cells it
  // chooses beside a kept one are chosen against what that one shows.
  std::vector<LinearColour> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(rows * height));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ForeignCell cell = art.At(column + 1, first_row + row);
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
