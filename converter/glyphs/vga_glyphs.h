// The VGA's own drawings of all 256 code page 437 glyphs, at both cell heights, built into the
// converter so that PNG images and web pages need no font files and look alike everywhere, and
// ANSI art with letters, half blocks and lines is read without one (scripts/make-vga-glyphs
// makes vga_glyphs.cpp and says where the shapes come from).
#pragma once

#include <cstdint>
#include <span>

namespace converter {

// The rows of the VGA's glyph of a code page 437 code for cells of `height` pixels (16 or 8),
// the leftmost pixel in the high bit; empty for another height.
std::span<const std::uint8_t> VgaGlyphRows(std::uint8_t code, int height);

}  // namespace converter
