// zk_image_quality: the image import measured, beside chafa (bench/image-quality runs it).
//
//   zk_image_quality box IMAGE
//       the box of cells the converter fits IMAGE into, as COLUMNSxROWS (chafa's --size)
//   zk_image_quality compare IMAGE PICTURE.ZKR CHAFA.txt [DIR]
//       the error of the converter's picture of IMAGE and of chafa's text of the same box, both
//       drawn with the VGA glyphs and colours, against IMAGE brought to the box's pixels: the
//       mean squared OKLab distance per pixel (what the import minimises) and the mean distance.
//       With DIR also DIR/reference.png (IMAGE as both are measured against, on the black
//       screen) and DIR/chafa.ZKR (chafa's cells as a picture, in the same box)
//   zk_image_quality speed ROUNDS IMAGE...
//       pictures per second: decoding, fitting and matching (with and without --dither), and
//       the export of the result as a PNG image beside it
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "converter/canvas/canvas.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/jpeg_reader.h"
#include "converter/formats/png_image.h"
#include "converter/formats/png_reader.h"
#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_fit.h"
#include "converter/matching/image_import.h"
#include "picture/cell.h"

namespace {

using converter::CellBox;
using converter::kCellWidth;

constexpr int kRows = 25;
constexpr int kCellHeight = 16;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

converter::DecodedImage Decode(const std::vector<std::uint8_t>& bytes) {
  return converter::RecognisesJpegImage(bytes) ? converter::DecodeJpeg(bytes)
                                               : converter::DecodePng(bytes);
}

std::uint8_t ToSrgb(float linear) {
  const double l = std::clamp(static_cast<double>(linear), 0.0, 1.0);
  const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// The errors of one drawing of the box against the image's pixels.
struct Errors {
  double squared = 0;
  double distance = 0;
};

// `colour_at(x, y)` gives the PC colour of each pixel of the box.
template <typename ColourAt>
Errors ErrorsOf(const std::vector<converter::Oklab>& reference, int width, int height,
                ColourAt colour_at) {
  std::array<converter::Oklab, 16> vga{};
  for (int colour = 0; colour < 16; ++colour) {
    vga[static_cast<std::size_t>(colour)] = converter::OklabOf(console::VgaColour(colour));
  }
  Errors errors;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float error = converter::ColourError(reference[static_cast<std::size_t>(y * width + x)],
                                                 vga[colour_at(x, y)]);
      errors.squared += error;
      errors.distance += std::sqrt(error);
    }
  }
  const double pixels = static_cast<double>(width) * height;
  return {errors.squared / pixels, errors.distance / pixels};
}

int Box(const std::string& image_path) {
  const converter::DecodedImage image = Decode(ReadFile(image_path));
  const CellBox box = converter::ImageBoxOf(image.width, image.height, kRows);
  std::printf("%dx%d\n", box.columns, box.rows);
  return 0;
}

int Compare(const std::string& image_path, const std::string& picture_path,
            const std::string& chafa_path, const std::string& directory) {
  const converter::DecodedImage image = Decode(ReadFile(image_path));
  const CellBox box = converter::ImageBoxOf(image.width, image.height, kRows);
  const int width = box.columns * kCellWidth;
  const int height = box.rows * kCellHeight;
  const std::vector<converter::LinearColour> linear = converter::BoxPixels(image, box, kCellHeight);
  std::vector<converter::Oklab> reference;
  reference.reserve(linear.size());
  for (const converter::LinearColour& pixel : linear) {
    reference.push_back(converter::OklabOfLinear(pixel.red, pixel.green, pixel.blue));
  }
  const converter::CellGlyphs glyphs = converter::CellGlyphs::Vga(kCellHeight);

  // The converter's picture, drawn as its PNG image draws it.
  const std::vector<std::uint8_t> ours = ReadFile(picture_path);
  if (ours.size() != 2000) throw std::runtime_error(picture_path + " is no 25-row picture");
  const converter::Raster raster =
      converter::RasterOf(converter::Canvas(ours), glyphs, converter::BlinkPhase::kVisible);
  const Errors our_errors = ErrorsOf(reference, width, height, [&](int x, int y) {
    return raster.At((box.column - 1) * kCellWidth + x, (box.row - 1) * kCellHeight + y);
  });

  // chafa's text played on a screen, each cell drawn with the same glyphs and colours.
  const std::vector<std::uint8_t> text = ReadFile(chafa_path);
  converter::AnsiScreen screen(box.rows + 1);
  screen.Play(console::Utf8ToCp437(
                  std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), '?'),
              false);
  std::vector<std::uint8_t> chafa_picture(2000, 0);
  std::vector<std::uint8_t> chafa_pixels(static_cast<std::size_t>(width * height));
  for (int row = 1; row <= box.rows; ++row) {
    for (int column = 1; column <= box.columns; ++column) {
      const converter::CellLook look = screen.At(column, row);
      if (!glyphs.Holds(look.glyph) || look.background != 0) {
        throw std::runtime_error("chafa's cell " + std::to_string(column) + "," +
                                 std::to_string(row) + " is no pattern on black");
      }
      converter::DrawCell(
          glyphs, look, converter::BlinkPhase::kVisible,
          chafa_pixels.data() +
              static_cast<std::size_t>((row - 1) * kCellHeight * width + (column - 1) * kCellWidth),
          static_cast<std::size_t>(width));
      const auto code = converter::CodeOfCanvasCell(
          console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, false)});
      chafa_picture[static_cast<std::size_t>((box.column + column - 2) * kRows + box.row + row -
                                             2)] = code.value_or(0);
    }
  }
  const Errors chafa_errors = ErrorsOf(reference, width, height, [&](int x, int y) {
    return chafa_pixels[static_cast<std::size_t>(y * width + x)];
  });
  std::printf("%dx%d %.5f %.5f %.4f %.4f\n", box.columns, box.rows, our_errors.squared,
              chafa_errors.squared, our_errors.distance, chafa_errors.distance);

  if (!directory.empty()) {
    converter::RgbImage screen_image{640, 400, std::vector<std::uint8_t>(640 * 400 * 3, 0)};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const converter::LinearColour& pixel = linear[static_cast<std::size_t>(y * width + x)];
        std::uint8_t* out = screen_image.rgb.data() +
                            static_cast<std::size_t>(((box.row - 1) * kCellHeight + y) * 640 +
                                                     (box.column - 1) * kCellWidth + x) *
                                3;
        out[0] = ToSrgb(pixel.red);
        out[1] = ToSrgb(pixel.green);
        out[2] = ToSrgb(pixel.blue);
      }
    }
    WriteFile(directory + "/reference.png", converter::RgbPngImage(screen_image));
    WriteFile(directory + "/chafa.ZKR", std::string(chafa_picture.begin(), chafa_picture.end()));
  }
  return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Speed(int rounds, const std::vector<std::string>& paths) {
  const converter::CellGlyphs glyphs = converter::CellGlyphs::Vga(kCellHeight);
  std::printf("%-40s %11s %14s %14s %14s %14s\n", "image", "pixels", "decode/s", "import/s",
              "dithered/s", "export PNG/s");
  for (const std::string& path : paths) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    const converter::DecodedImage image = Decode(bytes);
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) (void)Decode(bytes);
    const double decode = SecondsSince(start) / rounds;
    std::vector<std::uint8_t> picture;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
      picture = converter::PictureOfImage(image, kRows, glyphs, false).picture;
    }
    const double import = SecondsSince(start) / rounds;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
      (void)converter::PictureOfImage(image, kRows, glyphs, true);
    }
    const double dithered = SecondsSince(start) / rounds;
    start = std::chrono::steady_clock::now();
    std::size_t bytes_out = 0;
    for (int round = 0; round < rounds; ++round) {
      bytes_out +=
          converter::PngImage(converter::RasterOf(converter::Canvas(picture), glyphs)).size();
    }
    const double exported = SecondsSince(start) / rounds;
    const std::string name = path.substr(path.rfind('/') + 1);
    std::printf("%-40s %5dx%-5d %14.0f %14.0f %14.0f %14.0f\n", name.c_str(), image.width,
                image.height, 1 / decode, 1 / (decode + import), 1 / (decode + dithered),
                1 / exported);
    (void)bytes_out;
  }
  std::printf(
      "(import/s: decoding, fitting and matching; export PNG/s: drawing the picture and "
      "writing its PNG image)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    if (arguments.size() == 2 && arguments[0] == "box") return Box(arguments[1]);
    if ((arguments.size() == 4 || arguments.size() == 5) && arguments[0] == "compare") {
      return Compare(arguments[1], arguments[2], arguments[3],
                     arguments.size() == 5 ? arguments[4] : "");
    }
    if (arguments.size() >= 3 && arguments[0] == "speed") {
      return Speed(std::max(1, std::stoi(arguments[1])),
                   std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zk_image_quality: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: zk_image_quality box IMAGE | compare IMAGE PICTURE.ZKR CHAFA.txt [DIR] | "
               "speed ROUNDS IMAGE...\n");
  return 2;
}
