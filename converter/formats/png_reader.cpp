#include "converter/formats/png_reader.h"

#include <png.h>

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/image_reader.h"
#include "converter/glyphs/raster.h"
#include "picture/cell.h"

namespace converter {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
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

DecodedImage DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    throw std::runtime_error(std::string("not a readable PNG image (") + image.message + ")");
  }
  try {
    CheckImageSize(image.width, image.height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  image.format = PNG_FORMAT_RGB;
  DecodedImage rgb;
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (png_image_finish_read(&image, &black, buffer.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("not a readable PNG image (" + message + ")");
  }
  rgb.pixels.resize(buffer.size() / 3);
  for (std::size_t at = 0; at < rgb.pixels.size(); ++at) {
    rgb.pixels[at] = static_cast<std::uint32_t>(buffer[at * 3]) << 16 |
                     static_cast<std::uint32_t>(buffer[at * 3 + 1]) << 8 | buffer[at * 3 + 2];
  }
  return rgb;
}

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

std::vector<std::uint8_t> ReadPngImage(const ReadRequest& request) {
  const DecodedImage image = DecodePng(request.bytes);
  for (const int rows : {picture::Picture25::kRows, picture::Picture50::kRows}) {
    if (request.rows != 0 && rows != request.rows) continue;
    if (auto grid = PictureOfOwnImage(image, rows, request.glyphs)) return *grid;
  }
  return PictureOfDecodedImage(image, request);
}

bool RecognisesPngImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

}  // namespace converter
