// BinaryText (.BIN): the PC's text memory as it stands, a code and an attribute byte a cell, row
// after row, 160 columns wide unless SAUCE says otherwise (its file type is half the width), with
// iCE colours when SAUCE's flag says so. Written 80 columns wide with a SAUCE record that says so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of a BinaryText file; throws std::runtime_error for one of no cells.
ArtRead BinaryTextArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadBinaryText(const ReadRequest& request);
std::string WriteBinaryText(const WriteRequest& request);

}  // namespace converter
