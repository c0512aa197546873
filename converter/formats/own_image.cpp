#include "converter/formats/own_image.h"

#include <string>
#include <unordered_map>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/glyphs/raster.h"
#include "picture/cell.h"

namespace converter {
namespace {

constexpr int kImageWidth = 640;
constexpr int kImageHeight = 400;

// The PC colour of a VGA colour's pixel value; -1 for any other colour.
int PcColourOf(std::uint32_t rgb) {
  for (int colour = 0; colour < 16; ++colour) {
    if (console::VgaColour(colour) == rgb) return colour;
  }
  return -1;
}

// The code of each drawing that a code makes in the visible phase, pen codes first.
// (The pixels as a string: a key that hashes.)
std::unordered_map<std::string, picture::CellCode> CodesByDrawing(const CellGlyphs& glyphs) {
  std::unordered_map<std::string, picture::CellCode> codes;
  const auto size = static_cast<std::size_t>(kCellWidth * glyphs.Height());
  for (const picture::CellCode code : CodesPenFirst()) {
    std::vector<std::uint8_t> pixels(size);
    DrawCell(glyphs, LookOf(CanvasCellOf(code)), BlinkPhase::kVisible, pixels.data(), kCellWidth);
    codes.emplace(std::string(pixels.begin(), pixels.end()), code);
  }
  return codes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PictureOfOwnImage(const DecodedImage& image, int rows,
                                                           GlyphCache& glyphs) {
  if (image.width != kImageWidth || image.height != kImageHeight) return std::nullopt;
  const CellGlyphs& cell_glyphs = glyphs.For(GlyphCache::CellHeightOf(rows));
  const int height = cell_glyphs.Height();
  if (height * rows != kImageHeight) return std::nullopt;
  const auto codes = CodesByDrawing(cell_glyphs);
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  std::string cell(static_cast<std::size_t>(kCellWidth * height), '\0');
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= picture::Picture25::kColumns; ++column) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const int colour = PcColourOf(image.pixels[static_cast<std::size_t>(
              ((row - 1) * height + y) * kImageWidth + (column - 1) * kCellWidth + x)]);
          if (colour < 0) return std::nullopt;
          cell[static_cast<std::size_t>(y * kCellWidth + x)] = static_cast<char>(colour);
        }
      }
      const auto code = codes.find(cell);
      if (code == codes.end()) return std::nullopt;
      const bool on_canvas = column <= picture::kLastCanvasColumn &&
                             row >= picture::kFirstCanvasRow && row <= rows - 1;
      if (!on_canvas && code->second != 0) return std::nullopt;
      if (on_canvas) grid[picture::GridOffset(column, row, rows)] = code->second;
    }
  }
  return grid;
}

}  // namespace converter
