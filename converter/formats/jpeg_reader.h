// JPEG images read into pictures, decoded with libjpeg-turbo and fitted into the canvas as any
// image is (image_import.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/matching/decoded_image.h"

namespace converter {

// The image's pixels; throws std::runtime_error for a file that is not a JPEG image libjpeg can
// read, one that ends early, and one of no pixels or too many (CheckImageSize).
DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> ReadJpegImage(const ReadRequest& request);
// A JPEG image: the start-of-image marker and the next marker's first byte.
bool RecognisesJpegImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
