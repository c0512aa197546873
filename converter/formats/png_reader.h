// PNG images read into pictures: an image the converter drew of a picture gives that picture's
// cell codes exactly, any other image is fitted into the canvas and matched cell by cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/matching/decoded_image.h"

namespace converter {

// The image's pixels, transparent parts on black; throws std::runtime_error for a file that is
// not a PNG image libpng can read, and for one of no pixels or too many (CheckImageSize).
DecodedImage DecodePng(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> ReadPngImage(const ReadRequest& request);
// A PNG image: the PNG signature.
bool RecognisesPngImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
