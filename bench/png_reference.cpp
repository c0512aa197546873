// zk_png_reference [COUNT] [ROUNDS]: the converter's PNG encoding beside plain libpng. The
// pixels of COUNT archive pictures (default 200) are drawn once; then each picture's PNG is made
// ROUNDS times (default 5) by the converter and by libpng's own writing functions with their
// defaults (a palette image of the 16 colours, 8 bits per pixel as the pixels are held, and
// packed to 4 bits), taking turns. Prints the median time per picture, its ratio to libpng's
// 4-bit image (the same pixels in the same file format as the converter's) and the total size.
#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/archive_pictures.h"
#include "console/pc_colours.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/png_image.h"
#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp /*png*/) {}

// The raster written with libpng's writing functions and nothing set but what the image needs.
std::string PlainLibpng(const converter::Raster& raster, int bit_depth) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "zk_png_reference: libpng failed\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width),
               static_cast<png_uint_32>(raster.height), bit_depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 16> palette{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    palette[static_cast<std::size_t>(colour)] = {static_cast<png_byte>(rgb >> 16),
                                                 static_cast<png_byte>((rgb >> 8) & 0xFF),
                                                 static_cast<png_byte>(rgb & 0xFF)};
  }
  png_set_PLTE(png, info, palette.data(), 16);
  png_write_info(png, info);
  if (bit_depth < 8) png_set_packing(png);
  for (int y = 0; y < raster.height; ++y) {
    png_write_row(png, raster.colours.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Encoder {
  const char* name;
  std::function<std::string(const converter::Raster&)> encode;
  std::vector<double> milliseconds;
  std::size_t bytes = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // The glyphs Zellwandel draws unless --font-dir is given.
  const converter::CellGlyphs glyphs16 = converter::CellGlyphs::Vga(16);
  const converter::CellGlyphs glyphs8 = converter::CellGlyphs::Vga(8);
  std::vector<converter::Raster> rasters;
  for (int index = 0; index < count; ++index) {
    const std::string file = bench::ArchivePicture(index);
    const converter::Canvas canvas(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    rasters.push_back(converter::RasterOf(canvas, canvas.Rows() == 50 ? glyphs8 : glyphs16));
  }
  std::array<Encoder, 3> encoders = {{
      {"Zellwandel's PngImage", converter::PngImage, {}, 0},
      {"libpng defaults, 8 bits per pixel",
       [](const converter::Raster& r) { return PlainLibpng(r, 8); },
       {},
       0},
      {"libpng defaults, packed to 4 bits",
       [](const converter::Raster& r) { return PlainLibpng(r, 4); },
       {},
       0},
  }};
  for (int round = 0; round < rounds; ++round) {
    for (const converter::Raster& raster : rasters) {
      for (Encoder& encoder : encoders) {
        const auto start = std::chrono::steady_clock::now();
        const std::string png = encoder.encode(raster);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        encoder.milliseconds.push_back(took.count());
        if (round == 0) encoder.bytes += png.size();
      }
    }
  }
  const double reference = Median(encoders[2].milliseconds);
  std::printf("%d pictures, %d rounds, median per picture:\n", count, rounds);
  for (const Encoder& encoder : encoders) {
    const double median = Median(encoder.milliseconds);
    std::printf("  %-36s %7.3f ms  %5.2f x  %9zu bytes in all\n", encoder.name, median,
                median / reference, encoder.bytes);
  }
  return 0;
}
