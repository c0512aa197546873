// ArtWorx (.ADF): a version byte, a palette of 64 colours of 6 bits a channel (the EGA's, of
// which the 16 text colours take entries 0-5, 20, 7 and 56-63), a font of 256 glyphs 8 x 16, then
// the cells as code and attribute bytes, 80 a row, the top bit a bright background.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of an ArtWorx file; throws std::runtime_error for one that is not whole.
ArtRead ArtworxArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadArtworx(const ReadRequest& request);

}  // namespace converter
