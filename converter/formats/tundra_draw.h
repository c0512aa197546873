// TundraDraw (.TND): the byte 24 and "TUNDRA24", then glyphs and four control bytes: 1 and two
// 32-bit big-endian numbers, the row and the column (0-based) the cursor goes to; 2, a glyph and
// a 24-bit foreground (as 4 bytes, the first unused) it and the glyphs after it take; 4 the same
// with a background; 6 a glyph, a foreground and a background. Every other byte is a glyph, drawn
// on a screen of 80 columns (or SAUCE's width) that moves to the next row after its last.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of a TundraDraw file; throws std::runtime_error for one that is not whole.
ArtRead TundraDrawArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadTundraDraw(const ReadRequest& request);
bool RecognisesTundraDraw(std::span<const std::uint8_t> bytes);

}  // namespace converter
