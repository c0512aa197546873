// GIF images read into pictures: the first frame, decoded with giflib on the image's own screen
// (transparent parts and the rest of the screen black); an image the converter drew of a
// picture gives that picture back, as its PNG image does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/matching/decoded_image.h"

namespace converter {

// The first frame's pixels on the image's screen; throws std::runtime_error for a file that is
// not a GIF image giflib can read, one without a frame, and one of no pixels or too many; with a
// `request`, MemoryWanted for a screen larger than it allows to hold (GifMemoryOf).
DecodedImage DecodeGif(std::span<const std::uint8_t> bytes, const ReadRequest* request = nullptr);

std::vector<std::uint8_t> ReadGifImage(const ReadRequest& request);
// A GIF image: "GIF87a" or "GIF89a".
bool RecognisesGifImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
