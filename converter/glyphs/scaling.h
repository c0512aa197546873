// A raster brought to the size asked for (--size): fitted into a square box with its aspect
// kept. Enlarged only by whole factors, each pixel a block of pixels, so that the pixel art stays
// sharp; made smaller by area averaging in linear light, each output pixel the mean of exactly
// the part of the picture it covers (a whole block of pixels when the factor is whole, parts of
// the edge pixels otherwise), so that fine patterns such as the shades keep their brightness.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/glyphs/raster.h"

namespace converter {

// The largest box edge --size takes, in pixels.
inline constexpr int kMaxBoxSize = 4096;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// 8-bit sRGB pixels, three bytes each, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// The largest size of an image of `size` that fits a box of `box` x `box` pixels with its aspect
// kept, each side at least 1 pixel (rounded to the nearest pixel).
Size FittedSize(Size size, int box);

// The whole factor by which a raster of `size` is enlarged to fit `box`: 0 when it must shrink.
int WholeEnlargement(Size size, int box);

// Each pixel of the raster as a `factor` x `factor` block.
Raster Enlarged(const Raster& raster, int factor);

// The raster brought to `size` by area averaging in linear light: each output pixel the mean of
// the part of the raster it covers (a part of one pixel, where the raster is enlarged).
RgbImage AreaAveraged(const Raster& raster, Size size);

// The size of an image of `size` on the PC's 4:3 monitor, its pixels 1.2 times as tall as wide:
// 640 x 400 as 640 x 480.
Size DosAspectSize(Size size);

}  // namespace converter
