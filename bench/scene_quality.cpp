// zk_scene_quality: the import of the art scene's files measured against the scene's own viewer
// (bench/scene runs it).
//
//   zk_scene_quality region ANSILOVE.png CELL_WIDTH CELL_HEIGHT REGION.png
//       the part of ansilove's drawing of a piece that the first screen of our picture holds
//       (79 columns, 23 rows from the art's first row, or from its second when its first row is
//       blank, as the import lays art on the canvas), each cell brought to 8 x 16 pixels (of a
//       9-pixel cell its first 8 columns): the image both are measured against, and that chafa
//       is given
//   zk_scene_quality compare REGION.png PICTURE.ZKR CHAFA.txt
//       ours and chafa's text (restricted to what a picture holds) drawn with the VGA glyphs and
//       colours, against the region: the mean OKLab distance per pixel after a Gaussian blur of
//       2 pixels in linear light (each side blurred alike), the same after one of 4 pixels, and
//       the share of our cells that are the region's cells pixel for pixel; printed as
//       "OURS2 CHAFA2 OURS4 CHAFA4 EXACT"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/png_image.h"
#include "converter/formats/png_reader.h"
#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "converter/glyphs/scaling.h"
#include "converter/matching/colour_error.h"
#include "tests/support/files.h"

namespace {

constexpr int kColumns = 79;
constexpr int kRows = 23;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kWidth = kColumns * kCellWidth;
constexpr int kHeight = kRows * kCellHeight;

// sRGB pixels 0xRRGGBB of the region, row by row.
using Pixels = std::vector<std::uint32_t>;

int Region(const std::string& ansilove_path, int cell_width, int cell_height,
           const std::string& out_path) {
  const converter::DecodedImage image =
      converter::DecodePng(zktest::ReadBytesOrThrow(ansilove_path));
  const auto at = [&](int x, int y) -> std::uint32_t {
    if (x >= image.width || y >= image.height) return 0;
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(x)];
  };
  // The art's first row blank (all black) in the 80 columns that the import takes of it: the
  // canvas starts with its second, as the import lays art whose first row is blank.
  bool first_blank = true;
  for (int y = 0; y < cell_height && first_blank; ++y) {
    for (int x = 0; x < converter::AnsiScreen::kColumns * cell_width && first_blank; ++x)
      first_blank = at(x, y) == 0;
  }
  const int first_row = first_blank ? 1 : 0;
  converter::RgbImage region{kWidth, kHeight, {}};
  region.rgb.reserve(static_cast<std::size_t>(kWidth * kHeight * 3));
  for (int y = 0; y < kHeight; ++y) {
    const int row = first_row + y / kCellHeight;
    const int line = row * cell_height + (y % kCellHeight) * cell_height / kCellHeight;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t rgb = at(x / kCellWidth * cell_width + x % kCellWidth, line);
      region.rgb.push_back(static_cast<std::uint8_t>(rgb >> 16));
      region.rgb.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFF));
      region.rgb.push_back(static_cast<std::uint8_t>(rgb & 0xFF));
    }
  }
  zktest::WriteFile(out_path, converter::RgbPngImage(region));
  return 0;
}

// The region's cells as the converter's picture draws them: canvas columns 1-79, rows 2-24.
Pixels OursOf(const std::vector<std::uint8_t>& picture, const converter::CellGlyphs& glyphs) {
  if (picture.size() != 2000) throw std::runtime_error("no 25-row picture");
  const converter::Raster raster = converter::RasterOf(converter::Canvas(picture), glyphs);
  Pixels pixels;
  pixels.reserve(static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels.push_back(console::VgaColour(raster.At(x, kCellHeight + y)));
    }
  }
  return pixels;
}

// chafa's text played on a screen, each cell drawn with the VGA's glyphs and colours.
Pixels ChafaOf(const std::vector<std::uint8_t>& text, const converter::CellGlyphs& glyphs) {
  converter::AnsiScreen screen(kRows + 1, converter::AnsiScreen::kColumns,
                               converter::WrapRule::kTerminal);
  screen.Play(console::Utf8ToCp437(
                  std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), '?'),
              false);
  std::vector<std::uint8_t> colours(static_cast<std::size_t>(kWidth * kHeight));
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      converter::DrawCell(
          glyphs, screen.At(column, row), converter::BlinkPhase::kVisible,
          colours.data() + static_cast<std::size_t>((row - 1) * kCellHeight * kWidth +
                                                    (column - 1) * kCellWidth),
          static_cast<std::size_t>(kWidth));
    }
  }
  Pixels pixels;
  pixels.reserve(colours.size());
  for (const std::uint8_t colour : colours) pixels.push_back(console::VgaColour(colour));
  return pixels;
}

// Linear light, red, green and blue.
using Linear = std::array<float, 3>;

std::vector<Linear> LinearOf(const Pixels& pixels) {
  std::vector<Linear> linear;
  linear.reserve(pixels.size());
  for (const std::uint32_t rgb : pixels) {
    linear.push_back({converter::LinearOf(rgb >> 16), converter::LinearOf((rgb >> 8) & 0xFF),
                      converter::LinearOf(rgb & 0xFF)});
  }
  return linear;
}

// A Gaussian blur of `sigma` pixels, across and then down, the border pixels repeated outwards.
std::vector<Linear> Blurred(const std::vector<Linear>& image, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel;
  float sum = 0;
  for (int offset = -radius; offset <= radius; ++offset) {
    kernel.push_back(static_cast<float>(std::exp(-offset * offset / (2 * sigma * sigma))));
    sum += kernel.back();
  }
  for (float& weight : kernel) weight /= sum;
  const auto pass = [&](const std::vector<Linear>& in, bool across) {
    std::vector<Linear> out(in.size());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Linear total{};
        for (int offset = -radius; offset <= radius; ++offset) {
          const int sx = across ? std::clamp(x + offset, 0, kWidth - 1) : x;
          const int sy = across ? y : std::clamp(y + offset, 0, kHeight - 1);
          const Linear& pixel = in[static_cast<std::size_t>(sy * kWidth + sx)];
          const float weight = kernel[static_cast<std::size_t>(offset + radius)];
          for (std::size_t c = 0; c < 3; ++c) total[c] += pixel[c] * weight;
        }
        out[static_cast<std::size_t>(y * kWidth + x)] = total;
      }
    }
    return out;
  };
  return pass(pass(image, true), false);
}

// The mean OKLab distance per pixel of two images after the blur.
double BlurredDistance(const Pixels& one, const Pixels& other, double sigma) {
  const std::vector<Linear> a = Blurred(LinearOf(one), sigma);
  const std::vector<Linear> b = Blurred(LinearOf(other), sigma);
  double total = 0;
  for (std::size_t at = 0; at < a.size(); ++at) {
    total +=
        std::sqrt(converter::ColourError(converter::OklabOfLinear(a[at][0], a[at][1], a[at][2]),
                                         converter::OklabOfLinear(b[at][0], b[at][1], b[at][2])));
  }
  return total / static_cast<double>(a.size());
}

// The share of cells whose pixels are all the same in both.
double ExactShare(const Pixels& one, const Pixels& other) {
  int exact = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      bool same = true;
      for (int y = 0; y < kCellHeight && same; ++y) {
        for (int x = 0; x < kCellWidth && same; ++x) {
          const auto at =
              static_cast<std::size_t>((row * kCellHeight + y) * kWidth + column * kCellWidth + x);
          same = one[at] == other[at];
        }
      }
      exact += same ? 1 : 0;
    }
  }
  return static_cast<double>(exact) / (kColumns * kRows);
}

int Compare(const std::string& region_path, const std::string& picture_path,
            const std::string& chafa_path) {
  const converter::DecodedImage region =
      converter::DecodePng(zktest::ReadBytesOrThrow(region_path));
  if (region.width != kWidth || region.height != kHeight) throw std::runtime_error("no region");
  const converter::CellGlyphs glyphs = converter::CellGlyphs::Vga(kCellHeight, true);
  const Pixels ours = OursOf(zktest::ReadBytesOrThrow(picture_path), glyphs);
  const Pixels chafa = ChafaOf(zktest::ReadBytesOrThrow(chafa_path), glyphs);
  std::printf("%.4f %.4f %.4f %.4f %.3f\n", BlurredDistance(region.pixels, ours, 2),
              BlurredDistance(region.pixels, chafa, 2), BlurredDistance(region.pixels, ours, 4),
              BlurredDistance(region.pixels, chafa, 4), ExactShare(region.pixels, ours));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "region") {
      return Region(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
    }
    if (args.size() == 4 && args[0] == "compare") return Compare(args[1], args[2], args[3]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zk_scene_quality: %s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: zk_scene_quality region ANSILOVE.png CELL_WIDTH CELL_HEIGHT REGION.png\n"
               "       zk_scene_quality compare REGION.png PICTURE.ZKR CHAFA.txt\n");
  return 2;
}
