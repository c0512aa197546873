#include "converter/image_fit.h"

#include <algorithm>
#include <cmath>

#include "converter/cell_glyphs.h"
#include "converter/colour_error.h"
#include "converter/glyph_cache.h"
#include "converter/scaling.h"
#include "picture/cell.h"

namespace converter {

CellBox FittedCellBox(int width, int height, int rows) {
  const int canvas_rows = rows - 2;
  const int canvas_columns = picture::kLastCanvasColumn;
  const double cell_width = kCellWidth;
  const double cell_height = GlyphCache::CellHeightOf(rows) * kPixelAspect;
  const double scale =
      std::min(canvas_columns * cell_width / width, canvas_rows * cell_height / height);
  CellBox box;
  box.columns =
      std::clamp(static_cast<int>(std::lround(width * scale / cell_width)), 1, canvas_columns);
  box.rows =
      std::clamp(static_cast<int>(std::lround(height * scale / cell_height)), 1, canvas_rows);
  box.column = 1 + (canvas_columns - box.columns) / 2;
  box.row = picture::kFirstCanvasRow + (canvas_rows - box.rows) / 2;
  return box;
}

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;

bool IsWholeScreen(int width, int height) {
  return width == kScreenWidth && height == kScreenHeight;
}

}  // namespace

CellBox ImageBoxOf(int width, int height, int rows) {
  if (IsWholeScreen(width, height)) {
    return CellBox{1, picture::kFirstCanvasRow, picture::kLastCanvasColumn, rows - 2};
  }
  return FittedCellBox(width, height, rows);
}

std::vector<LinearColour> BoxPixels(const DecodedImage& image, const CellBox& box,
                                    int cell_height) {
  const int width = box.columns * kCellWidth;
  const int height = box.rows * cell_height;
  if (!IsWholeScreen(image.width, image.height) ||
      cell_height * (box.row + box.rows) > kScreenHeight) {
    return Resampled(image, width, height);
  }
  std::vector<LinearColour> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = (box.row - 1) * cell_height; y < (box.row - 1 + box.rows) * cell_height; ++y) {
    for (int x = (box.column - 1) * kCellWidth; x < (box.column - 1) * kCellWidth + width; ++x) {
      const std::uint32_t rgb = image.pixels[static_cast<std::size_t>(y * image.width + x)];
      pixels.push_back({LinearOf(rgb >> 16), LinearOf(rgb >> 8), LinearOf(rgb)});
    }
  }
  return pixels;
}

std::vector<LinearColour> Resampled(const DecodedImage& image, int width, int height) {
  const auto across = SharesAlong(image.width, width);
  const auto down = SharesAlong(image.height, height);
  // Across first, one source row at a time, then down: each source pixel is read once.
  std::vector<LinearColour> rows(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(image.height));
  std::vector<LinearColour> linear(static_cast<std::size_t>(image.width));
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* source =
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t rgb = source[x];
      linear[static_cast<std::size_t>(x)] = {LinearOf(rgb >> 16), LinearOf(rgb >> 8),
                                             LinearOf(rgb)};
    }
    LinearColour* out = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      double red = 0;
      double green = 0;
      double blue = 0;
      double total = 0;
      for (const Share& share : across[static_cast<std::size_t>(x)]) {
        const LinearColour& colour = linear[static_cast<std::size_t>(share.source)];
        red += share.weight * colour.red;
        green += share.weight * colour.green;
        blue += share.weight * colour.blue;
        total += share.weight;
      }
      out[x] = {static_cast<float>(red / total), static_cast<float>(green / total),
                static_cast<float>(blue / total)};
    }
  }
  std::vector<LinearColour> result(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    double total = 0;
    for (const Share& share : down[static_cast<std::size_t>(y)]) total += share.weight;
    LinearColour* out =
        result.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (const Share& share : down[static_cast<std::size_t>(y)]) {
      const auto weight = static_cast<float>(share.weight / total);
      const LinearColour* in =
          rows.data() + static_cast<std::size_t>(share.source) * static_cast<std::size_t>(width);
      for (int x = 0; x < width; ++x) {
        out[x].red += weight * in[x].red;
        out[x].green += weight * in[x].green;
        out[x].blue += weight * in[x].blue;
      }
    }
  }
  return result;
}

}  // namespace converter
