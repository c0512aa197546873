// The converter's own drawing of a picture, known again in an image of any format: a picture's
// PNG or GIF image (its first frame, the visible phase) gives back the picture exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/decoded_image.h"

namespace converter {

// The picture an image shows when it is the converter's own drawing of one in the layout of
// `rows`: every cell exactly what a code draws, every cell outside the canvas black; none else.
std::optional<std::vector<std::uint8_t>> PictureOfOwnImage(const DecodedImage& image, int rows,
                                                           GlyphCache& glyphs);

}  // namespace converter
