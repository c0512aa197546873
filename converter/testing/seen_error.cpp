#include "converter/testing/seen_error.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/blur.h"
#include "converter/matching/colour_error.h"

namespace converter {
namespace {

std::array<std::vector<float>, 3> Blurred(std::span<const LinearColour> pixels, int width,
                                          int height, const std::vector<float>& kernel) {
  std::array<std::vector<float>, 3> planes;
  for (auto& plane : planes) plane.resize(pixels.size());
  for (std::size_t at = 0; at < pixels.size(); ++at) {
    planes[0][at] = pixels[at].red;
    planes[1][at] = pixels[at].green;
    planes[2][at] = pixels[at].blue;
  }
  std::vector<float> scratch;
  for (auto& plane : planes) BlurPlane(plane, width, height, kernel, scratch);
  return planes;
}

}  // namespace

double SeenDistance(std::span<const LinearColour> one, std::span<const LinearColour> other,
                    int width, int height, double sigma) {
  const std::vector<float> kernel = GaussianKernel(sigma);
  const auto a = Blurred(one, width, height, kernel);
  const auto b = Blurred(other, width, height, kernel);
  double sum = 0;
  for (std::size_t at = 0; at < one.size(); ++at) {
    sum += std::sqrt(ColourError(OklabOfLinear(a[0][at], a[1][at], a[2][at]),
                                 OklabOfLinear(b[0][at], b[1][at], b[2][at])));
  }
  return one.empty() ? 0 : sum / static_cast<double>(one.size());
}

std::vector<LinearColour> DrawnLooks(std::span<const CellLook> looks, int columns,
                                     const CellGlyphs& glyphs) {
  const int height = glyphs.Height();
  const int rows = columns > 0 ? static_cast<int>(looks.size()) / columns : 0;
  const int width = columns * kCellWidth;
  std::vector<LinearColour> pixels(static_cast<std::size_t>(width * rows * height));
  std::vector<std::uint8_t> drawn(static_cast<std::size_t>(kCellWidth * height));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      DrawCell(glyphs, looks[static_cast<std::size_t>(row * columns + column)],
               BlinkPhase::kVisible, drawn.data(), kCellWidth);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const std::uint32_t rgb =
              console::VgaColour(drawn[static_cast<std::size_t>(y * kCellWidth + x)]);
          pixels[static_cast<std::size_t>((row * height + y) * width + column * kCellWidth + x)] = {
              LinearOf(rgb >> 16), LinearOf(rgb >> 8), LinearOf(rgb)};
        }
      }
    }
  }
  return pixels;
}

std::vector<LinearColour> DrawnCodes(std::span<const std::uint8_t> codes, int columns,
                                     const CellGlyphs& glyphs) {
  std::vector<CellLook> looks;
  looks.reserve(codes.size());
  for (const std::uint8_t code : codes) looks.push_back(LookOf(CanvasCellOf(code)));
  return DrawnLooks(looks, columns, glyphs);
}

double LargestLightnessFall(std::span<const LinearColour> profile) {
  const std::vector<float> kernel = GaussianKernel(kCellWidth);
  const int radius = static_cast<int>(kernel.size() / 2);
  const int width = static_cast<int>(profile.size());
  double previous = -1;
  double fall = 0;
  for (int x = kCellWidth / 2; x < width; x += kCellWidth) {
    LinearColour sum;
    for (int at = -radius; at <= radius; ++at) {
      const LinearColour& pixel =
          profile[static_cast<std::size_t>(std::clamp(x + at, 0, width - 1))];
      const float weight = kernel[static_cast<std::size_t>(at + radius)];
      sum.red += weight * pixel.red;
      sum.green += weight * pixel.green;
      sum.blue += weight * pixel.blue;
    }
    const double lightness = OklabOfLinear(sum.red, sum.green, sum.blue).lightness;
    if (previous >= 0) fall = std::max(fall, previous - lightness);
    previous = lightness;
  }
  return fall;
}

}  // namespace converter
