// iCE Draw (.IDF): a header of the signature 0x04 "1.4" and the art's corners (x1, y1, x2, y2,
// 16 bits each, 0-based), the cells as code and attribute bytes (a code of 1 with an attribute
// of 0 starts a run: a 16-bit count, then the cell it repeats), then a font of 256 glyphs 8 x 16
// and a palette of 16 colours of 6 bits a channel; the top bit of an attribute is a bright
// background.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of an iCE Draw file; throws std::runtime_error for one that is not whole.
ArtRead IceDrawArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadIceDraw(const ReadRequest& request);
bool RecognisesIceDraw(std::span<const std::uint8_t> bytes);

}  // namespace converter
