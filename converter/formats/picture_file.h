// Pictures as the editor saves them (.ZKR): the cell codes of the canvas, every other cell 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/formats/requests.h"

namespace converter {

// The picture in the layout of `rows` (25 or 50): the canvas cells that both layouts hold
// copied, every other cell 0, as in a painted picture.
std::vector<std::uint8_t> InLayout(std::span<const std::uint8_t> picture, int rows);

// Reads a picture file (2000 or 4000 bytes), in the layout asked for if there is one.
std::vector<std::uint8_t> ReadPictureFile(const ReadRequest& request);

// The picture file of the picture, in its own layout.
std::string WritePictureFile(const WriteRequest& request);

// A picture file: 2000 or 4000 bytes, whatever they hold.
bool RecognisesPictureFile(std::span<const std::uint8_t> bytes);

}  // namespace converter
