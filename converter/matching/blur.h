// Images seen from a distance: a Gaussian low pass over planes of pixels, as the eye blends
// neighbouring pixels (a glyph's lit pixels with the black between them) at viewing distance.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace converter {

// A Gaussian of standard deviation `sigma` pixels, sampled from -radius to +radius (the radius
// three sigmas, rounded up) and summing to 1.
std::vector<float> GaussianKernel(double sigma);

// Blurs a plane of `width` x `height` values (row by row) with `kernel` across and down, taking
// every value outside the plane as 0. `scratch` is reused between calls.
void BlurPlane(std::span<float> plane, int width, int height, std::span<const float> kernel,
               std::vector<float>& scratch);

}  // namespace converter
