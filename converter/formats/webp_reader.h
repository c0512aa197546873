// WebP images read into pictures, decoded with libwebp (an animated one: its first frame, with
// libwebpdemux), transparent parts on black, a far larger one decoded at a reduced scale.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/requests.h"

namespace converter {

std::vector<std::uint8_t> ReadWebpImage(const ReadRequest& request);
// A WebP image: a RIFF file of the form "WEBP".
bool RecognisesWebpImage(std::span<const std::uint8_t> bytes);

}  // namespace converter
