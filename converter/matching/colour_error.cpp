#include "converter/matching/colour_error.h"

#include <bit>
#include <cmath>

#include "console/pc_colours.h"

namespace converter {

const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> linear{};
    for (std::size_t at = 0; at < linear.size(); ++at) {
      const float value = static_cast<float>(at) / 255.0F;
      linear[at] = value <= 0.04045F ? value / 12.92F : std::pow((value + 0.055F) / 1.055F, 2.4F);
    }
    return linear;
  }();
  return table;
}

float LinearOf(std::uint32_t component) {
  return LinearTable()[component & 0xFF];
}

namespace {

// The cube root of a non-negative number to float precision, about six times as fast as
// std::cbrt: a first guess from the bits of the number (its exponent divided by three), then two
// steps of Halley's method, each of which triples the correct digits (3 % off, then 1e-5, then
// below float's precision).
float FastCubeRoot(float value) {
  if (value <= 1e-30F) return 0;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  auto root = std::bit_cast<float>(bits / 3 + 0x2A5137A0U);
  for (int step = 0; step < 2; ++step) {
    const float cube = root * root * root;
    root *= (cube + 2 * value) / (2 * cube + value);
  }
  return root;
}

// OKLab from linear sRGB, the cube root taken by `root`.
template <typename Root>
Oklab OklabWith(float red, float green, float blue, Root root) {
  const float l = root(0.4122214708F * red + 0.5363325363F * green + 0.0514459929F * blue);
  const float m = root(0.2119034982F * red + 0.6806995451F * green + 0.1073969566F * blue);
  const float s = root(0.0883024619F * red + 0.2817188376F * green + 0.6299787005F * blue);
  return Oklab{0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
               1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
               0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

}  // namespace

Oklab OklabOf(std::uint32_t rgb) {
  return OklabWith(LinearOf(rgb >> 16), LinearOf(rgb >> 8), LinearOf(rgb),
                   [](float value) { return std::cbrt(value); });
}

Oklab OklabOfLinear(float red, float green, float blue) {
  return OklabWith(red, green, blue, FastCubeRoot);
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
