// What the readers of images share: an image decoded from any format made into a picture as a
// read request asks for it.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/matching/decoded_image.h"

namespace converter {

// The picture of an image in the layout asked for (25 rows unless 50 are asked for), its cells
// drawn with that layout's glyphs.
std::vector<std::uint8_t> PictureOfDecodedImage(const DecodedImage& image,
                                                const ReadRequest& request);
// The same for an image of `width` x `height` pixels given row by row (perhaps fewer rows and
// columns, decoded at a reduced scale).
std::vector<std::uint8_t> PictureOfImageRows(const ImageRows& image, int width, int height,
                                             const ReadRequest& request);

// The picture of an image decoded whole: when it is the converter's own drawing of a picture
// (PictureOfOwnImage), that picture; else as any image.
std::vector<std::uint8_t> PictureOfWholeImage(const DecodedImage& image,
                                              const ReadRequest& request);

// The layout an image is read in: 25 rows unless 50 are asked for.
int ImageLayoutOf(const ReadRequest& request);

}  // namespace converter
