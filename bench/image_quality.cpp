// zk_image_quality: the image import measured, beside chafa (bench/image-quality runs it).
//
//   zk_image_quality box IMAGE
//       the box of cells the converter fits IMAGE into, as COLUMNSxROWS (chafa's --size)
//   zk_image_quality compare IMAGE PICTURE.ZKR CHAFA.txt [DIR]
//       the errors of the converter's picture of IMAGE, of chafa's text of the same box and of
//       the mean-colour reference's picture, each drawn with the VGA glyphs and colours, against
//       IMAGE brought to the box's pixels: the mean squared OKLab distance per pixel, and the
//       mean OKLab distance after blurs of 2 and of 4 pixels, on one line (ours, chafa's, the
//       reference's). With DIR also DIR/reference.png (IMAGE as they are measured against, on
//       the black screen), DIR/chafa.ZKR and DIR/mean.ZKR (chafa's cells and the reference's as
//       pictures, in the same box)
//   zk_image_quality ramps
//       the ramp check: ramps from black to each of the 15 colours over the whole screen, each
//       made into a picture and seen from a distance (exit status 1 when one fails)
#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "converter/matching/blur.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_fit.h"
#include "converter/matching/image_import.h"
#include "converter/testing/seen_error.h"
#include "picture/cell.h"
#include "tests/support/files.h"

namespace {

using converter::CellBox;
using converter::kCellWidth;

constexpr int kRows = 25;
constexpr int kCellHeight = 16;

converter::DecodedImage Decode(const std::vector<std::uint8_t>& bytes) {
  return converter::RecognisesJpegImage(bytes) ? converter::DecodeJpeg(bytes)
                                               : converter::DecodePng(bytes);
}

std::uint8_t ToSrgb(float linear) {
  const double l = std::clamp(static_cast<double>(linear), 0.0, 1.0);
  const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

// The errors of one drawing of the box against the image's pixels: per pixel (the mean squared
// OKLab distance, what the import once minimised alone) and as a person sees them, after both
// are blurred in linear light with Gaussians of 2 and of 4 pixels (the mean OKLab distance).
struct Errors {
  double squared = 0;
  double blurred2 = 0;
  double blurred4 = 0;
};

// `colour_at(x, y)` gives the PC colour of each pixel of the box.
template <typename ColourAt>
Errors ErrorsOf(const std::vector<converter::LinearColour>& linear,
                const std::vector<converter::Oklab>& reference, int width, int height,
                ColourAt colour_at) {
  std::array<converter::Oklab, 16> vga{};
  std::array<converter::LinearColour, 16> vga_linear{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    vga[static_cast<std::size_t>(colour)] = converter::OklabOf(rgb);
    vga_linear[static_cast<std::size_t>(colour)] = {
        converter::LinearOf(rgb >> 16), converter::LinearOf(rgb >> 8), converter::LinearOf(rgb)};
  }
  Errors errors;
  std::vector<converter::LinearColour> drawing;
  drawing.reserve(linear.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto colour = static_cast<std::size_t>(colour_at(x, y));
      errors.squared +=
          converter::ColourError(reference[static_cast<std::size_t>(y * width + x)], vga[colour]);
      drawing.push_back(vga_linear[colour]);
    }
  }
  errors.squared /= static_cast<double>(width) * height;
  errors.blurred2 = converter::SeenDistance(linear, drawing, width, height, 2);
  errors.blurred4 = converter::SeenDistance(linear, drawing, width, height, 4);
  return errors;
}

// The reference that a matcher must beat: each cell alone the empty cell, the full block or a
// shade, in the colour whose mean (its lit share, in linear light) is nearest in OKLab to the
// mean of the cell's pixels.
std::vector<std::uint8_t> MeanColourPicture(const std::vector<converter::LinearColour>& linear,
                                            const CellBox& box,
                                            const converter::CellGlyphs& glyphs) {
  struct Tone {
    std::uint8_t code;
    converter::Oklab lab;
  };
  std::vector<Tone> tones = {{0, converter::Oklab{}}};
  for (int pattern = 1; pattern <= 4; ++pattern) {
    const std::uint8_t glyph = picture::PatternTable[static_cast<std::size_t>(pattern)];
    int lit = 0;
    for (int y = 0; y < kCellHeight; ++y) lit += __builtin_popcount(glyphs.Row(glyph, y));
    const float share = static_cast<float>(lit) / (kCellWidth * kCellHeight);
    for (int colour = 1; colour < 16; ++colour) {
      const std::uint32_t rgb = console::VgaColour(colour);
      tones.push_back({picture::EncodeCell(pattern, colour),
                       converter::OklabOfLinear(share * converter::LinearOf(rgb >> 16),
                                                share * converter::LinearOf(rgb >> 8),
                                                share * converter::LinearOf(rgb))});
    }
  }
  const int width = box.columns * kCellWidth;
  std::vector<std::uint8_t> picture(2000, 0);
  for (int row = 0; row < box.rows; ++row) {
    for (int column = 0; column < box.columns; ++column) {
      double red = 0;
      double green = 0;
      double blue = 0;
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const converter::LinearColour& pixel = linear[static_cast<std::size_t>(
              (row * kCellHeight + y) * width + column * kCellWidth + x)];
          red += pixel.red;
          green += pixel.green;
          blue += pixel.blue;
        }
      }
      const double count = kCellWidth * kCellHeight;
      const converter::Oklab mean = converter::OklabOfLinear(static_cast<float>(red / count),
                                                             static_cast<float>(green / count),
                                                             static_cast<float>(blue / count));
      const Tone* best = &tones.front();
      for (const Tone& tone : tones) {
        if (converter::ColourError(mean, tone.lab) < converter::ColourError(mean, best->lab)) {
          best = &tone;
        }
      }
      picture[static_cast<std::size_t>((box.column + column - 1) * kRows + box.row + row - 1)] =
          best->code;
    }
  }
  return picture;
}

int Box(const std::string& image_path) {
  const converter::DecodedImage image = Decode(zktest::ReadBytesOrThrow(image_path));
  const CellBox box = converter::ImageBoxOf(image.width, image.height, kRows);
  std::printf("%dx%d\n", box.columns, box.rows);
  return 0;
}

int Compare(const std::string& image_path, const std::string& picture_path,
            const std::string& chafa_path, const std::string& directory) {
  const converter::DecodedImage image = Decode(zktest::ReadBytesOrThrow(image_path));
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

  // A picture's errors, drawn as its PNG image draws it.
  const auto picture_errors = [&](const std::vector<std::uint8_t>& cells) {
    const converter::Raster raster =
        converter::RasterOf(converter::Canvas(cells), glyphs, converter::BlinkPhase::kVisible);
    return ErrorsOf(linear, reference, width, height, [&](int x, int y) {
      return raster.At((box.column - 1) * kCellWidth + x, (box.row - 1) * kCellHeight + y);
    });
  };
  const std::vector<std::uint8_t> ours = zktest::ReadBytesOrThrow(picture_path);
  if (ours.size() != 2000) throw std::runtime_error(picture_path + " is no 25-row picture");
  const Errors our_errors = picture_errors(ours);
  const std::vector<std::uint8_t> mean_picture = MeanColourPicture(linear, box, glyphs);
  const Errors mean_errors = picture_errors(mean_picture);

  // chafa's text played on a screen, each cell drawn with the same glyphs and colours.
  const std::vector<std::uint8_t> text = zktest::ReadBytesOrThrow(chafa_path);
  converter::AnsiScreen screen(box.rows + 1);
  screen.Play(console::Utf8ToCp437(
                  std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), '?'),
              false);
  std::vector<std::uint8_t> chafa_picture(2000, 0);
  for (int row = 1; row <= box.rows; ++row) {
    for (int column = 1; column <= box.columns; ++column) {
      const converter::CellLook look = screen.At(column, row);
      const auto code = converter::CodeOfCanvasCell(
          console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, false)});
      if (!code || look.background != 0) {
        throw std::runtime_error("chafa's cell " + std::to_string(column) + "," +
                                 std::to_string(row) + " is no pattern on black");
      }
      chafa_picture[static_cast<std::size_t>((box.column + column - 2) * kRows + box.row + row -
                                             2)] = *code;
    }
  }
  const Errors chafa_errors = picture_errors(chafa_picture);
  for (const Errors& errors : {our_errors, chafa_errors, mean_errors}) {
    std::printf("%.5f %.4f %.4f ", errors.squared, errors.blurred2, errors.blurred4);
  }
  std::printf("\n");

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
    zktest::WriteFile(directory + "/reference.png", converter::RgbPngImage(screen_image));
    zktest::WriteFile(directory + "/chafa.ZKR", chafa_picture);
    zktest::WriteFile(directory + "/mean.ZKR", mean_picture);
  }
  return 0;
}

// Ramps from black to each of the 15 colours across the whole screen (640 x 400, as an image
// of the PC's screen lies on it cell for cell): each must come back as a ramp, its lightness
// seen from where a cell's pixels blend (each pixel column's mean over the rows, blurred along
// the ramp by a cell's width, in OKLab, at each cell's centre) never falling by a visible step
// (0.01) from left to right ("largest": its largest fall), and a ramp to a grey in greys alone.
int Ramps() {
  const converter::CellGlyphs glyphs = converter::CellGlyphs::Vga(kCellHeight);
  std::array<converter::LinearColour, 16> vga{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    vga[static_cast<std::size_t>(colour)] = {
        converter::LinearOf(rgb >> 16), converter::LinearOf(rgb >> 8), converter::LinearOf(rgb)};
  }
  int failures = 0;
  std::printf("%-7s %-9s %-9s %-22s %s\n", "colour", "a ramp", "largest", "colours used",
              "patterns used (cells)");
  for (int target = 1; target < 16; ++target) {
    const std::uint32_t end = console::VgaColour(target);
    converter::DecodedImage image{640, 400, {}};
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        std::uint32_t rgb = 0;
        for (const int shift : {16, 8, 0}) {
          const auto component = static_cast<std::uint32_t>(
              std::lround(((end >> shift) & 0xFF) * static_cast<double>(x) / 639.0));
          rgb |= component << shift;
        }
        image.pixels.push_back(rgb);
      }
    }
    const std::vector<std::uint8_t> picture =
        converter::PictureOfImage(image, kRows, glyphs).picture;
    std::array<int, picture::kPatterns + 1> patterns{};
    std::array<bool, 16> colours{};
    // The lightness along the ramp as seen from a distance where a cell's pixels blend: each
    // pixel column's mean colour over the ramp's rows, blurred along the ramp with a Gaussian
    // of a cell's width (8 pixels; the ends held), in OKLab, at each cell's centre.
    const converter::Raster raster =
        converter::RasterOf(converter::Canvas(picture), glyphs, converter::BlinkPhase::kVisible);
    const int first_x = 0;
    const int last_x = picture::kLastCanvasColumn * kCellWidth;
    std::vector<converter::LinearColour> profile;
    for (int x = first_x; x < last_x; ++x) {
      converter::LinearColour sum;
      for (int y = kCellHeight; y < (kRows - 1) * kCellHeight; ++y) {
        const converter::LinearColour& c = vga[raster.At(x, y)];
        sum.red += c.red;
        sum.green += c.green;
        sum.blue += c.blue;
      }
      const float count = (kRows - 2) * kCellHeight;
      profile.push_back({sum.red / count, sum.green / count, sum.blue / count});
      for (int y = kCellHeight; y < (kRows - 1) * kCellHeight; ++y) {
        const std::uint8_t code =
            picture[static_cast<std::size_t>((x / kCellWidth) * kRows + y / kCellHeight)];
        if (x % kCellWidth != 0 || y % kCellHeight != 0) continue;
        const picture::DecodedCell cell = picture::DecodeCell(code);
        ++patterns[code == 0 ? 0 : cell.pattern];
        if (code != 0) colours[cell.colour & 15U] = true;
      }
    }
    const double largest_fall = converter::LargestLightnessFall(profile);
    const bool grey_ramp = target == 7 || target == 8 || target == 15;
    std::string used;
    bool hue = false;
    for (int colour = 1; colour < 16; ++colour) {
      if (!colours[static_cast<std::size_t>(colour)]) continue;
      if (!used.empty()) used.append(",");
      used.append(std::to_string(colour));
      hue = hue || (colour != 7 && colour != 8 && colour != 15);
    }
    std::string pattern_counts;
    for (int pattern = 0; pattern <= picture::kPatterns; ++pattern) {
      if (patterns[static_cast<std::size_t>(pattern)] == 0) continue;
      pattern_counts.append(std::to_string(pattern))
          .append(":")
          .append(std::to_string(patterns[static_cast<std::size_t>(pattern)]))
          .append(" ");
    }
    // A fall below a just noticeable difference of lightness (0.01 in OKLab) is none to see.
    const bool rising = largest_fall < 0.01;
    const bool neutral = !grey_ramp || !hue;
    if (!rising || !neutral) ++failures;
    std::printf("%-7d %-9s %-9.4f %-22s %s%s\n", target, rising ? "yes" : "NO", largest_fall,
                used.c_str(), pattern_counts.c_str(), neutral ? "" : " (hue in a grey ramp)");
  }
  return failures == 0 ? 0 : 1;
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
    if (arguments.size() == 1 && arguments[0] == "ramps") return Ramps();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zk_image_quality: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: zk_image_quality box IMAGE | compare IMAGE PICTURE.ZKR CHAFA.txt [DIR] | "
               "ramps\n");
  return 2;
}
