#include "converter/matching/image_fit.h"

#include <algorithm>
#include <cmath>

#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/colour_error.h"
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

std::vector<LinearColour> BoxPixels(const ImageRows& image, int width, int height,
                                    const CellBox& box, int cell_height) {
  const int box_width = box.columns * kCellWidth;
  const int box_height = box.rows * cell_height;
  if (!IsWholeScreen(width, height) || !IsWholeScreen(image.width, image.height) ||
      cell_height * (box.row + box.rows) > kScreenHeight) {
    return Resampled(image, box_width, box_height);
  }
  std::vector<LinearColour> pixels;
  pixels.reserve(static_cast<std::size_t>(box_width) * static_cast<std::size_t>(box_height));
  const int top = (box.row - 1) * cell_height;
  const int left = (box.column - 1) * kCellWidth;
  int y = 0;
  image.read([&](const LinearColour* row) {
    if (y >= top && y < top + box_height)
      pixels.insert(pixels.end(), row + left, row + left + box_width);
    ++y;
  });
  return pixels;
}

ImageRows RowsOf(const DecodedImage& image) {
  return {image.width, image.height, [&image](const ImageRows::RowTaker& take) {
            std::vector<LinearColour> row(static_cast<std::size_t>(image.width));
            for (int y = 0; y < image.height; ++y) {
              const std::uint32_t* pixels =
                  image.pixels.data() +
                  static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
              for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = {LinearOf(pixels[x] >> 16), LinearOf(pixels[x] >> 8), LinearOf(pixels[x])};
              }
              take(row.data());
            }
          }};
}

std::vector<LinearColour> BoxPixels(const DecodedImage& image, const CellBox& box,
                                    int cell_height) {
  return BoxPixels(RowsOf(image), image.width, image.height, box, cell_height);
}

namespace {

// Calls add(i, share) for each output pixel i that source pixel `source` overlaps, along an axis
// of `in` source and `out` output pixels: output i covers [i * in, (i + 1) * in) and the source
// pixel [source * out, (source + 1) * out), in units of 1/out source pixel, and its share is the
// overlap divided by `in`, so that the shares of each output pixel add up to 1. Nothing is kept
// per pixel of the axis: a line of millions of pixels costs no memory.
template <typename Add>
void ForEachShare(std::int64_t source, std::int64_t in, std::int64_t out, Add add) {
  const std::int64_t begin = source * out;
  const std::int64_t end = begin + out;
  for (std::int64_t i = begin / in; i * in < end; ++i) {
    const std::int64_t overlap = std::min(end, (i + 1) * in) - std::max(begin, i * in);
    add(static_cast<std::size_t>(i), static_cast<double>(overlap) / static_cast<double>(in));
  }
}

struct Sum {
  double red = 0;
  double green = 0;
  double blue = 0;
  void Add(const LinearColour& colour, double share) {
    red += share * colour.red;
    green += share * colour.green;
    blue += share * colour.blue;
  }
  void Add(const Sum& sum, double share) {
    red += share * sum.red;
    green += share * sum.green;
    blue += share * sum.blue;
  }
};

}  // namespace

std::vector<LinearColour> Resampled(const ImageRows& image, int width, int height) {
  // One source row at a time: across into a row of the output's width, then its share down into
  // the output rows it overlaps. Only the output and one row are held, and the shares across,
  // the same for every row, once (as many as the source and output pixels of a row together).
  struct Across {
    std::size_t source;
    std::size_t out;
    double share;
  };
  std::vector<Across> shares;
  for (int x = 0; x < image.width; ++x) {
    ForEachShare(x, image.width, width, [&](std::size_t at, double share) {
      shares.push_back({static_cast<std::size_t>(x), at, share});
    });
  }
  std::vector<Sum> sums(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<Sum> across(static_cast<std::size_t>(width));
  int y = 0;
  image.read([&](const LinearColour* row) {
    std::fill(across.begin(), across.end(), Sum{});
    for (const Across& share : shares) across[share.out].Add(row[share.source], share.share);
    ForEachShare(y, image.height, height, [&](std::size_t out_row, double share) {
      Sum* out = sums.data() + out_row * static_cast<std::size_t>(width);
      for (std::size_t x = 0; x < across.size(); ++x) out[x].Add(across[x], share);
    });
    ++y;
  });
  std::vector<LinearColour> result;
  result.reserve(sums.size());
  for (const Sum& sum : sums) {
    result.push_back(
        {static_cast<float>(sum.red), static_cast<float>(sum.green), static_cast<float>(sum.blue)});
  }
  return result;
}

std::vector<LinearColour> Resampled(const DecodedImage& image, int width, int height) {
  return Resampled(RowsOf(image), width, height);
}

}  // namespace converter
