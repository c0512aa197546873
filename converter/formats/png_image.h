// The canvas as a PNG image: in the VGA palette, or in RGB once shrunk.
#pragma once

#include <string>

#include "converter/formats/requests.h"
#include "converter/glyphs/raster.h"
#include "converter/glyphs/scaling.h"

namespace converter {

// The PNG file of a raster: a palette image of the 16 VGA colours, 4 bits a pixel, written
// with libpng in one pass.
// Throws std::runtime_error when libpng fails.
std::string PngImage(const Raster& raster);

// The PNG file of an sRGB image (a shrunk raster), 8 bits a sample.
std::string RgbPngImage(const RgbImage& image);

// The writer of the format: the picture at its own size, or fitted into the box the run asks
// for, enlarged by a whole factor while one fits, otherwise shrunk by area averaging.
std::string WritePng(const WriteRequest& request);

}  // namespace converter
