// How far apart two colours look: the distance in the OKLab colour space, where equal distances
// are about equally visible differences, and which takes only a few multiplications and cube
// roots per colour (CIELAB needs a white point and a piecewise curve, and judges blues worse).
#pragma once

#include <array>
#include <cstdint>

namespace converter {

struct Oklab {
  float lightness = 0;
  float a = 0;  // green to red
  float b = 0;  // blue to yellow
};

// The OKLab coordinates of an sRGB colour 0xRRGGBB.
Oklab OklabOf(std::uint32_t rgb);
// The OKLab coordinates of a colour in linear light, each component 0 to 1.
Oklab OklabOfLinear(float red, float green, float blue);
// An sRGB component 0-255 in linear light, 0 to 1.
float LinearOf(std::uint32_t component);
// The same for each of the 256, as a table, for loops over many pixels.
const std::array<float, 256>& LinearTable();

// The squared distance of two colours in OKLab: the error of one pixel drawn in the other.
float ColourError(const Oklab& one, const Oklab& other);

// The squared OKLab distance between each two of the 16 VGA colours.
const std::array<std::array<float, 16>, 16>& VgaColourErrors();

}  // namespace converter
