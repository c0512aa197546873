// The --size scaling on its own: the fitted sizes, whole enlargements as blocks, and area
// averaging in linear light (weights by the part of each pixel covered).
#include "converter/glyphs/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "console/pc_colours.h"

namespace {

using converter::Raster;
using converter::Size;

Raster RasterOf(int width, int height, const std::vector<std::uint8_t>& colours) {
  return Raster{width, height, colours};
}

Raster Uniform(int width, int height, std::uint8_t colour) {
  return RasterOf(width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour));
}

// The sRGB transfer function both ways, written from its definition.
double Linear(int component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int Srgb(double linear) {
  const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}

std::uint32_t PixelAt(const converter::RgbImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  return static_cast<std::uint32_t>(image.rgb[at]) << 16 |
         static_cast<std::uint32_t>(image.rgb[at + 1]) << 8 | image.rgb[at + 2];
}

TEST(Scaling, FittedSizeKeepsTheAspectAndTheLongerSideFillsTheBox) {
  const struct {
    Size size;
    int box;
    Size fitted;
  } cases[] = {
      {{640, 400}, 128, {128, 80}}, {{640, 400}, 256, {256, 160}}, {{640, 400}, 100, {100, 63}},
      {{640, 400}, 1, {1, 1}},      {{640, 400}, 640, {640, 400}}, {{400, 640}, 128, {80, 128}},
      {{640, 640}, 50, {50, 50}},   {{3, 1}, 2, {2, 1}},           {{640, 400}, 4096, {4096, 2560}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converter::FittedSize(c.size, c.box), c.fitted)
        << c.size.width << "x" << c.size.height << " in " << c.box;
  }
}

TEST(Scaling, WholeEnlargementOnlyWhileAWholeFactorFits) {
  const struct {
    int box;
    int factor;
  } cases[] = {{128, 0}, {639, 0}, {640, 1}, {1279, 1}, {1280, 2}, {4096, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(converter::WholeEnlargement({640, 400}, c.box), c.factor) << c.box;
  }
}

TEST(Scaling, EnlargedPixelsBecomeBlocks) {
  const Raster large = converter::Enlarged(RasterOf(2, 2, {1, 2, 3, 4}), 3);
  ASSERT_EQ(large.width, 6);
  ASSERT_EQ(large.height, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(large.At(x, y), 1 + x / 3 + 2 * (y / 3)) << x << "," << y;
  }
}

// A region of one colour stays exactly that colour, whole factor or not.
TEST(Scaling, UniformAreasKeepTheirColourExactly) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    for (const Size size : {Size{128, 80}, Size{256, 160}, Size{100, 63}, Size{1, 1}}) {
      const auto image = converter::AreaAveraged(Uniform(640, 400, colour), size);
      ASSERT_EQ(image.width, size.width);
      ASSERT_EQ(image.height, size.height);
      ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(size.width * size.height * 3));
      for (int y = 0; y < size.height; y += 7) {
        for (int x = 0; x < size.width; x += 7) {
          ASSERT_EQ(PixelAt(image, x, y), console::VgaColour(colour))
              << int{colour} << " at " << x << "," << y << " of " << size.width;
        }
      }
    }
  }
}

// Half white, half black is half the light: sRGB 188, not the 128 of averaging the codes.
TEST(Scaling, AveragesLightNotCodes) {
  const auto image = converter::AreaAveraged(RasterOf(2, 2, {15, 0, 0, 15}), {1, 1});
  EXPECT_EQ(PixelAt(image, 0, 0), 0xBCBCBCu);
}

// Shrunk by a whole factor, each output pixel is the mean of its block.
TEST(Scaling, WholeFactorAveragesEachBlock) {
  std::mt19937 random(18);
  std::vector<std::uint8_t> colours(640 * 400);
  for (std::uint8_t& colour : colours) colour = static_cast<std::uint8_t>(random() % 16);
  const Raster raster = RasterOf(640, 400, colours);
  const auto image = converter::AreaAveraged(raster, {128, 80});
  for (int oy = 0; oy < 80; oy += 3) {
    for (int ox = 0; ox < 128; ox += 5) {
      double sum[3] = {0, 0, 0};
      for (int y = oy * 5; y < oy * 5 + 5; ++y) {
        for (int x = ox * 5; x < ox * 5 + 5; ++x) {
          const std::uint32_t rgb = console::VgaColour(raster.At(x, y));
          sum[0] += Linear(static_cast<int>(rgb >> 16));
          sum[1] += Linear(static_cast<int>((rgb >> 8) & 0xFF));
          sum[2] += Linear(static_cast<int>(rgb & 0xFF));
        }
      }
      const auto want = static_cast<std::uint32_t>(Srgb(sum[0] / 25) << 16 |
                                                   Srgb(sum[1] / 25) << 8 | Srgb(sum[2] / 25));
      ASSERT_EQ(PixelAt(image, ox, oy), want) << ox << "," << oy;
    }
  }
}

// Shrunk by 2.5, the pixel on the border between two output pixels gives each half of itself.
TEST(Scaling, FractionalFactorSharesTheBorderPixel) {
  const auto image = converter::AreaAveraged(RasterOf(5, 1, {0, 0, 15, 0, 0}), {2, 1});
  const int half_of_white = Srgb(0.5 / 2.5);
  const auto want = static_cast<std::uint32_t>(half_of_white * 0x010101);
  EXPECT_EQ(PixelAt(image, 0, 0), want);
  EXPECT_EQ(PixelAt(image, 1, 0), want);
  const auto edge = converter::AreaAveraged(RasterOf(5, 1, {15, 0, 0, 0, 0}), {2, 1});
  EXPECT_EQ(PixelAt(edge, 0, 0), static_cast<std::uint32_t>(Srgb(1 / 2.5) * 0x010101));
  EXPECT_EQ(PixelAt(edge, 1, 0), 0u);
}

}  // namespace
