#include "converter/glyphs/scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "console/pc_colours.h"

namespace converter {
namespace {

// An sRGB component (0 to 255) in linear light (0 to 1).
double ToLinear(int component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A linear-light component back to sRGB, rounded to the nearest of 0 to 255.
std::uint8_t ToSrgb(double linear) {
  const double l = std::clamp(linear, 0.0, 1.0);
  const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// The 16 VGA colours in linear light, red, green and blue.
using LinearColour = std::array<double, 3>;
std::array<LinearColour, 16> LinearPalette() {
  std::array<LinearColour, 16> palette{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    palette[static_cast<std::size_t>(colour)] = {ToLinear(static_cast<int>(rgb >> 16)),
                                                 ToLinear(static_cast<int>((rgb >> 8) & 0xFF)),
                                                 ToLinear(static_cast<int>(rgb & 0xFF))};
  }
  return palette;
}

// One source pixel's share of an output pixel along one axis.
struct Share {
  int source = 0;
  double weight = 0;  // the part of the source pixel covered, 0 to 1
};

// For each of `out` output pixels along an axis of `in` source pixels, the source pixels it
// covers and how much of each: output pixel i covers [i * in / out, (i + 1) * in / out).
std::vector<std::vector<Share>> SharesAlong(int in, int out) {
  std::vector<std::vector<Share>> shares(static_cast<std::size_t>(out));
  for (int i = 0; i < out; ++i) {
    // The bounds in units of 1/out source pixel, so that they are whole numbers.
    const long begin = static_cast<long>(i) * in;
    const long end = static_cast<long>(i + 1) * in;
    for (long source = begin / out; source * out < end; ++source) {
      const long covered = std::min(end, (source + 1) * out) - std::max(begin, source * out);
      shares[static_cast<std::size_t>(i)].push_back(
          {static_cast<int>(source), static_cast<double>(covered) / static_cast<double>(out)});
    }
  }
  return shares;
}

}  // namespace

Size FittedSize(Size size, int box) {
  if (size.width <= 0 || size.height <= 0 || box <= 0) return {};
  const auto scaled = [box](int side, int longest) {
    return std::max(1, static_cast<int>((static_cast<long>(side) * box + longest / 2) / longest));
  };
  const int longest = std::max(size.width, size.height);
  return {scaled(size.width, longest), scaled(size.height, longest)};
}

int WholeEnlargement(Size size, int box) {
  if (size.width <= 0 || size.height <= 0) return 0;
  return box / std::max(size.width, size.height);
}

Raster Enlarged(const Raster& raster, int factor) {
  Raster large;
  large.width = raster.width * factor;
  large.height = raster.height * factor;
  large.colours.resize(static_cast<std::size_t>(large.width) *
                       static_cast<std::size_t>(large.height));
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      large.colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(large.width) +
                    static_cast<std::size_t>(x)] = raster.At(x / factor, y / factor);
    }
  }
  return large;
}

RgbImage AreaAveraged(const Raster& raster, Size size) {
  static const std::array<LinearColour, 16> palette = LinearPalette();
  const auto across = SharesAlong(raster.width, size.width);
  const auto down = SharesAlong(raster.height, size.height);
  // Each output pixel covers (width / out width) x (height / out height) source pixels.
  const double area = static_cast<double>(raster.width) * raster.height /
                      (static_cast<double>(size.width) * size.height);
  RgbImage image{size.width, size.height, {}};
  image.rgb.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                    3);
  for (const std::vector<Share>& rows : down) {
    for (const std::vector<Share>& columns : across) {
      LinearColour sum{};
      for (const Share& row : rows) {
        for (const Share& column : columns) {
          const LinearColour& colour = palette[raster.At(column.source, row.source) & 0x0F];
          const double weight = row.weight * column.weight;
          for (std::size_t c = 0; c < 3; ++c) sum[c] += colour[c] * weight;
        }
      }
      for (std::size_t c = 0; c < 3; ++c) image.rgb.push_back(ToSrgb(sum[c] / area));
    }
  }
  return image;
}

Size DosAspectSize(Size size) {
  return {size.width, (size.height * 6 + 2) / 5};
}

}  // namespace converter
