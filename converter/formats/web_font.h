// A TrueType font made from the cell glyphs, for web pages: each lit pixel is a square of the
// outline, so a browser that draws it at the cell height in pixels shows the glyphs exactly.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "converter/glyphs/cell_glyphs.h"

namespace converter {

// Units of the font's em square per glyph pixel; the em is the cell height.
inline constexpr int kUnitsPerPixel = 64;

// The font file (TrueType outlines) holding the glyphs of the given code page 437 codes (those
// the set holds), mapped from their Unicode characters, each as wide as a cell of `cell_width`
// pixels draws it (CellRow). `family` names the font.
std::string TrueTypeFont(const CellGlyphs& glyphs, const std::set<std::uint8_t>& codes,
                         std::string_view family, int cell_width = kCellWidth);

// Standard base64 with padding, for data: URLs.
std::string Base64(std::string_view bytes);

}  // namespace converter
