#include "converter/matching/blur.h"

#include <algorithm>
#include <cmath>

namespace converter {

std::vector<float> GaussianKernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int at = -radius; at <= radius; ++at) {
    const double value = std::exp(-0.5 * at * at / (sigma * sigma));
    kernel[static_cast<std::size_t>(at + radius)] = static_cast<float>(value);
    sum += value;
  }
  for (float& value : kernel) value = static_cast<float>(value / sum);
  return kernel;
}

void BlurPlane(std::span<float> plane, int width, int height, std::span<const float> kernel,
               std::vector<float>& scratch) {
  const int radius = static_cast<int>(kernel.size() / 2);
  const auto w = static_cast<std::size_t>(width);
  scratch.assign(plane.size(), 0.0F);
  // Across: each value spread onto its neighbours in the row, within the plane.
  for (int y = 0; y < height; ++y) {
    const float* in = plane.data() + static_cast<std::size_t>(y) * w;
    float* out = scratch.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < width; ++x) {
      const int first = std::max(0, x - radius);
      const int last = std::min(width - 1, x + radius);
      float sum = 0;
      for (int at = first; at <= last; ++at) {
        sum += kernel[static_cast<std::size_t>(at - x + radius)] * in[at];
      }
      out[x] = sum;
    }
  }
  // Down: whole rows at a time, so that the inner loop runs along memory.
  std::fill(plane.begin(), plane.end(), 0.0F);
  for (int y = 0; y < height; ++y) {
    float* out = plane.data() + static_cast<std::size_t>(y) * w;
    const int first = std::max(0, y - radius);
    const int last = std::min(height - 1, y + radius);
    for (int at = first; at <= last; ++at) {
      const float weight = kernel[static_cast<std::size_t>(at - y + radius)];
      const float* in = scratch.data() + static_cast<std::size_t>(at) * w;
      for (std::size_t x = 0; x < w; ++x) out[x] += weight * in[x];
    }
  }
}

}  // namespace converter
