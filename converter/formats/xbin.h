// XBin: "XBIN", an end-of-file mark, the width and height in cells, the font's height and flags;
// then, as the flags say, a palette of 16 colours of 6 bits a channel, a font of 256 or 512
// glyphs, and the cells as code and attribute bytes, plain or run-length compressed. Read with
// its own palette and font; written with the VGA's, so that any XBin viewer shows our glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of an XBin file; throws std::runtime_error for one that is not whole.
ArtRead XBinArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadXBin(const ReadRequest& request);
// The signature "XBIN" and the end-of-file mark.
bool RecognisesXBin(std::span<const std::uint8_t> bytes);

// The canvas with the VGA palette and the glyphs of its layout (8 x 16 for 25 rows, 8 x 8 for
// 50), uncompressed, blink as blink, and a SAUCE record.
std::string WriteXBin(const WriteRequest& request);

}  // namespace converter
