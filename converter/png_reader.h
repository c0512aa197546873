// PNG images read back into pictures: an image the converter drew of a picture gives that
// picture's cell codes exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "converter/formats.h"

namespace converter {

// The image's pixels as 0xRRGGBB, row by row; throws std::runtime_error for a file that is not
// a PNG image libpng can read; std::length_error for one of more than
// `largest_pixels` pixels, told before they are decoded.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
DecodedImage DecodePng(std::span<const std::uint8_t> bytes, std::size_t largest_pixels);

// The picture an image shows when it is the converter's own drawing of one in the layout of
// `rows`: every cell exactly what a code draws, every cell outside the canvas black; none else.
std::optional<std::vector<std::uint8_t>> PictureOfOwnImage(const DecodedImage& image, int rows,
                                                           GlyphCache& glyphs);

std::vector<std::uint8_t> ReadPngImage(const ReadRequest& request);
// A PNG image: the PNG signature.
bool RecognisesPngImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
