// The canvas as pixels: each cell drawn with its glyph in its colours, blinking cells in their
// visible phase, 8 pixels wide (or 9, as the VGA's 9-dot text mode draws them) and as high as
// the glyphs.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/canvas/canvas.h"
#include "converter/glyphs/cell_glyphs.h"

namespace converter {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> colours;  // PC colour 0 to 15 of each pixel, row by row

  std::uint8_t At(int x, int y) const {
    return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  }
};

// Which phase of blinking a drawing shows: the glyph, or only the background.
enum class BlinkPhase { kVisible, kHidden };

// The canvas drawn in one blink phase, in cells `cell_width` pixels wide (8 or 9).
Raster RasterOf(const Canvas& canvas, const CellGlyphs& glyphs,
                BlinkPhase phase = BlinkPhase::kVisible, int cell_width = kCellWidth);

// What the VGA draws of a cell: a code page 437 glyph, its colour and the colour behind it
// (0-15 each; a background above 7 comes only from ANSI art in iCE colours), and blinking.
struct CellLook {
  std::uint8_t glyph = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blinks = false;
  bool operator==(const CellLook&) const = default;
};

// The look of a screen cell.
CellLook LookOf(const console::Cell& cell);

// One cell as the VGA draws it: `width` (8 or 9) x glyphs.Height() pixels of PC colours, a row
// every `stride` pixels from `pixels`; a blinking cell in its hidden phase shows only its
// background.
void DrawCell(const CellGlyphs& glyphs, const CellLook& cell, BlinkPhase phase,
              std::uint8_t* pixels, std::size_t stride, int width = kCellWidth);

}  // namespace converter
