#include "converter/colour_error.h"

#include <cmath>

#include "console/pc_colours.h"

namespace converter {
namespace {

// An sRGB channel 0-255 as linear light 0-1.
float Linear(std::uint32_t channel) {
  const float value = static_cast<float>(channel) / 255.0F;
  return value <= 0.04045F ? value / 12.92F : std::pow((value + 0.055F) / 1.055F, 2.4F);
}

}  // namespace

Oklab OklabOf(std::uint32_t rgb) {
  const float red = Linear((rgb >> 16) & 0xFF);
  const float green = Linear((rgb >> 8) & 0xFF);
  const float blue = Linear(rgb & 0xFF);
  const float l = std::cbrt(0.4122214708F * red + 0.5363325363F * green + 0.0514459929F * blue);
  const float m = std::cbrt(0.2119034982F * red + 0.6806995451F * green + 0.1073969566F * blue);
  const float s = std::cbrt(0.0883024619F * red + 0.2817188376F * green + 0.6299787005F * blue);
  return Oklab{0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
               1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
               0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

float ColourError(const Oklab& one, const Oklab& other) {
  const float lightness = one.lightness - other.lightness;
  const float a = one.a - other.a;
  const float b = one.b - other.b;
  return lightness * lightness + a * a + b * b;
}

const std::array<std::array<float, 16>, 16>& VgaColourErrors() {
  static const std::array<std::array<float, 16>, 16> errors = [] {
    std::array<std::array<float, 16>, 16> table{};
    for (int one = 0; one < 16; ++one) {
      for (int other = 0; other < 16; ++other) {
        table[static_cast<std::size_t>(one)][static_cast<std::size_t>(other)] =
            ColourError(OklabOf(console::VgaColour(one)), OklabOf(console::VgaColour(other)));
      }
    }
    return table;
  }();
  return errors;
}

}  // namespace converter
