// The VGA's own drawings of the twelve pattern glyphs, at both cell heights, built into the
// converter so that PNG images and web pages need no font files and look alike everywhere.
#pragma once

#include <cstdint>
#include <span>

namespace converter {

// The rows of the VGA's glyph of a pattern's code page 437 code for cells of `height` pixels
// (16 or 8), the leftmost pixel in the high bit; empty for another code or height.
std::span<const std::uint8_t> VgaGlyphRows(std::uint8_t code, int height);

}  // namespace converter
