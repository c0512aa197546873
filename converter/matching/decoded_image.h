// An image read from a file (PNG or JPEG) as sRGB pixels, and the size up to which one is read.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace converter {

// The image's pixels as 0xRRGGBB, row by row.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A colour in linear light, each component 0 to 1.
struct LinearColour {
  float red = 0;
  float green = 0;
  float blue = 0;
};

// An image handed on row by row as it is decoded, so that no more than a row of it is held:
// `read` calls `take` with each row of `width` pixels in linear light (transparent parts on
// black) from the top, `height` times.
struct ImageRows {
  using RowTaker = std::function<void(const LinearColour* row)>;
  int width = 0;
  int height = 0;
  std::function<void(const RowTaker& take)> read;
};

// The rows of an image decoded whole.
ImageRows RowsOf(const DecodedImage& image);

// The most pixels an image may have: 8192 x 5120 and the like. A larger one would take hundreds
// of megabytes for a picture of 1817 cells, and a file can claim any size in a few bytes.
inline constexpr std::int64_t kMaxImagePixels = 48'000'000;

// Throws std::runtime_error for an image of no pixels or of more than kMaxImagePixels, before
// its pixels are decoded.
inline void CheckImageSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("an image of no pixels");
  if (width > kMaxImagePixels / height) {
    throw std::runtime_error("an image of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels, more than " +
                             std::to_string(kMaxImagePixels / 1'000'000) + " million");
  }
}

}  // namespace converter
