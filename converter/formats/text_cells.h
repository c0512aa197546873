// What the art scene's binary formats share: cells stored as the PC's text memory stores them, a
// code page 437 code and an attribute byte (foreground in the low four bits, background in the
// next three, blink or a bright background in the top bit), and their palettes and fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"
#include "converter/matching/foreign_art.h"

namespace converter {

// The cell of a code and an attribute byte; with `ice_colours` the top bit makes the background
// bright instead of blinking.
ForeignCell CellOfAttribute(std::uint8_t glyph, std::uint8_t attribute, bool ice_colours);

// 16 colours of 6 bits a channel, red, green and blue each (48 bytes) as the art's palette.
void SetPaletteOfSixBits(ForeignArt& art, std::span<const std::uint8_t> bytes);

// A font of `glyphs` glyphs, `height` bytes each (8 pixels a row), as the art's font.
void SetFont(ForeignArt& art, std::span<const std::uint8_t> bytes, int height, int glyphs);

// The bytes from `at` on, `count` of them; throws std::runtime_error naming `what` when the file
// ends before them.
std::span<const std::uint8_t> Part(std::span<const std::uint8_t> bytes, std::size_t at,
                                   std::size_t count, const std::string& what);

// The canvas as the PC's text memory holds it: a code and an attribute byte for each cell, row by
// row, 80 cells a row.
std::string TextMemoryOf(const Canvas& canvas);

// The SAUCE record (with the end-of-file mark before it) of a converter's file of the canvas's
// size, for `data_size` bytes of data: the picture's name as the title, its file's date.
std::string SauceOfPicture(const WriteRequest& request, SauceDataType data_type,
                           std::uint8_t file_type, std::size_t data_size);

}  // namespace converter
