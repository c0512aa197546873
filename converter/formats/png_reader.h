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

// The picture an image shows when it is the converter's own drawing of one in the layout of
// `rows`: every cell exactly what a code draws, every cell outside the canvas black; none else.
std::optional<std::vector<std::uint8_t>> PictureOfOwnImage(const DecodedImage& image, int rows,
                                                           GlyphCache& glyphs);

std::vector<std::uint8_t> ReadPngImage(const ReadRequest& request);
// A PNG image: the PNG signature.
bool RecognisesPngImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
