// The canvas as a PNG image in the VGA palette.
#pragma once

#include <string>

#include "converter/raster.h"

namespace converter {

// The PNG file of a raster: 16-colour palette image (the VGA colours), written with libpng.
// Throws std::runtime_error when libpng fails.
std::string PngImage(const Raster& raster);

}  // namespace converter
