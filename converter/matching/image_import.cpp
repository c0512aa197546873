#include "converter/matching/image_import.h"

#include <algorithm>

#include "console/pc_colours.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_match.h"
#include "picture/cell.h"

namespace converter {
namespace {

// The 16 VGA colours in linear light.
std::array<LinearColour, 16> LinearVgaColours() {
  std::array<LinearColour, 16> colours{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    colours[static_cast<std::size_t>(colour)] = {LinearOf(rgb >> 16), LinearOf(rgb >> 8),
                                                 LinearOf(rgb)};
  }
  return colours;
}

// The share of its pixels that a pattern lights, for the mean colour of a cell drawn with it.
std::array<float, picture::kPatterns + 1> LitShares(const CellGlyphs& glyphs) {
  std::array<float, picture::kPatterns + 1> shares{};
  for (int pattern = 1; pattern <= picture::kPatterns; ++pattern) {
    const std::uint8_t glyph = picture::PatternTable[static_cast<std::size_t>(pattern)];
    int lit = 0;
    for (int y = 0; y < glyphs.Height(); ++y) lit += __builtin_popcount(glyphs.Row(glyph, y));
    shares[static_cast<std::size_t>(pattern)] =
        static_cast<float>(lit) / static_cast<float>(kCellWidth * glyphs.Height());
  }
  return shares;
}

LinearColour& operator+=(LinearColour& one, const LinearColour& other) {
  one.red += other.red;
  one.green += other.green;
  one.blue += other.blue;
  return one;
}

LinearColour Scaled(const LinearColour& colour, float factor) {
  return {colour.red * factor, colour.green * factor, colour.blue * factor};
}

}  // namespace

ImageImport PictureOfImage(const DecodedImage& image, int rows, const CellGlyphs& glyphs,
                           bool dither) {
  const int height = glyphs.Height();
  ImageImport result;
  result.box = ImageBoxOf(image.width, image.height, rows);
  const CellBox& box = result.box;
  const int width = box.columns * kCellWidth;
  const std::vector<LinearColour> linear = BoxPixels(image, box, height);
  const ImageCellMatcher matcher(glyphs);
  const auto vga = LinearVgaColours();
  const auto lit_shares = LitShares(glyphs);
  // The error carried to each cell of this row and of the next, with one cell to spare each side.
  std::vector<LinearColour> carried(static_cast<std::size_t>(box.columns + 2));
  std::vector<LinearColour> next(carried.size());
  std::vector<Oklab> cell(static_cast<std::size_t>(matcher.PixelsPerCell()));
  result.picture.assign(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  double error_sum = 0;
  for (int row = 0; row < box.rows; ++row) {
    std::fill(next.begin(), next.end(), LinearColour{});
    for (int column = 0; column < box.columns; ++column) {
      const LinearColour offset = carried[static_cast<std::size_t>(column + 1)];
      LinearColour mean;
      for (int y = 0; y < height; ++y) {
        const LinearColour* line =
            linear.data() +
            static_cast<std::size_t>(row * height + y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(column * kCellWidth);
        for (int x = 0; x < kCellWidth; ++x) {
          LinearColour pixel = line[x];
          if (dither) {
            pixel = {std::clamp(pixel.red + offset.red, 0.0F, 1.0F),
                     std::clamp(pixel.green + offset.green, 0.0F, 1.0F),
                     std::clamp(pixel.blue + offset.blue, 0.0F, 1.0F)};
            mean += pixel;
          }
          cell[static_cast<std::size_t>(y * kCellWidth + x)] =
              OklabOfLinear(pixel.red, pixel.green, pixel.blue);
        }
      }
      const ImageCellMatcher::Match match = matcher.Nearest(cell);
      error_sum += match.error;
      result
          .picture[static_cast<std::size_t>((box.column + column - 1) * rows + box.row + row - 1)] =
          match.code;
      if (!dither) continue;
      const picture::DecodedCell drawn = picture::DecodeCell(match.code);
      const LinearColour shown =
          match.code == 0 ? LinearColour{} : Scaled(vga[drawn.colour], lit_shares[drawn.pattern]);
      const auto count = static_cast<float>(cell.size());
      const LinearColour error = {mean.red / count - shown.red, mean.green / count - shown.green,
                                  mean.blue / count - shown.blue};
      const auto at = static_cast<std::size_t>(column + 1);
      carried[at + 1] += Scaled(error, 7.0F / 16);
      next[at - 1] += Scaled(error, 3.0F / 16);
      next[at] += Scaled(error, 5.0F / 16);
      next[at + 1] += Scaled(error, 1.0F / 16);
    }
    std::swap(carried, next);
  }
  result.mean_error = error_sum / (static_cast<double>(box.columns) * box.rows);
  return result;
}

}  // namespace converter
