// Images read into pictures: the box of cells an image is fitted into, its pixels brought to the
// cells' pixels, the search for each cell's nearest code (against adding up every pixel's error
// for every candidate), error diffusion, JPEG decoding, and the real Zellwandel with images it
// must read and images it must refuse with one line.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/gif_reader.h"
#include "converter/formats/jpeg_reader.h"
#include "converter/formats/png_image.h"
#include "converter/formats/png_reader.h"
#include "converter/formats/webp_reader.h"
#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/raster.h"
#include "converter/glyphs/scaling.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_fit.h"
#include "converter/matching/image_import.h"
#include "converter/matching/image_match.h"
#include "converter/testing/seen_error.h"
#include "picture/cell.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter::CellBox;
using converter::DecodedImage;
using converter::Oklab;
using converter_test::ReadFile;

// An image of one colour.
DecodedImage SolidImage(int width, int height, std::uint32_t rgb) {
  return DecodedImage{width, height,
                      std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), rgb)};
}

// Every code a pen paints: the empty one and 12 patterns x 15 colours.
std::vector<picture::CellCode> PenCodes() {
  std::vector<picture::CellCode> codes = {0};
  for (int pattern = 1; pattern <= picture::kPatterns; ++pattern) {
    for (int colour = 1; colour < 16; ++colour)
      codes.push_back(picture::EncodeCell(pattern, colour));
  }
  return codes;
}

// The error of a code against a cell's pixels, added up pixel by pixel from its drawing.
float DrawnError(const converter::CellGlyphs& glyphs, picture::CellCode code,
                 const std::vector<Oklab>& pixels) {
  std::vector<std::uint8_t> drawing(pixels.size());
  converter::DrawCell(glyphs, converter::LookOf(converter::CanvasCellOf(code)),
                      converter::BlinkPhase::kVisible, drawing.data(), converter::kCellWidth);
  float error = 0;
  for (std::size_t at = 0; at < pixels.size(); ++at) {
    error +=
        converter::ColourError(pixels[at], converter::OklabOf(console::VgaColour(drawing[at])));
  }
  return error / static_cast<float>(pixels.size());
}

class ImageCellMatcherTest : public ::testing::TestWithParam<int> {
 protected:
  const converter::CellGlyphs glyphs_ = converter::CellGlyphs::Vga(GetParam());
  const converter::ImageCellMatcher matcher_{glyphs_};
};

TEST_P(ImageCellMatcherTest, EachPenDrawingIsFoundExactly) {
  EXPECT_EQ(PenCodes().size(), 181U);
  for (const picture::CellCode code : PenCodes()) {
    std::vector<std::uint8_t> drawing(static_cast<std::size_t>(matcher_.PixelsPerCell()));
    converter::DrawCell(glyphs_, converter::LookOf(converter::CanvasCellOf(code)),
                        converter::BlinkPhase::kVisible, drawing.data(), converter::kCellWidth);
    std::vector<Oklab> pixels;
    for (const std::uint8_t colour : drawing) {
      pixels.push_back(converter::OklabOf(console::VgaColour(colour)));
    }
    const auto match = matcher_.Nearest(pixels);
    EXPECT_EQ(match.code, code);
    EXPECT_NEAR(match.error, 0, 1e-6);
  }
}

// The sums per pattern give the same choice and the same error as adding up each pixel's error
// for all 181 candidates, over cells of random colours, of noise around one colour, and of two
// colours split at random.
TEST_P(ImageCellMatcherTest, GivesWhatAddingUpEveryPixelGives) {
  std::mt19937 random(17);
  std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
  std::uniform_int_distribution<int> coin(0, 1);
  const auto size = static_cast<std::size_t>(matcher_.PixelsPerCell());
  for (int sample = 0; sample < 300; ++sample) {
    std::vector<Oklab> pixels(size);
    const std::uint32_t one = colour(random);
    const std::uint32_t other = colour(random);
    for (Oklab& pixel : pixels) {
      const std::uint32_t rgb = sample % 3 == 0   ? colour(random)
                                : sample % 3 == 1 ? (one ^ (colour(random) & 0x0F0F0F))
                                                  : (coin(random) != 0 ? one : other);
      pixel = converter::OklabOf(rgb);
    }
    float best = std::numeric_limits<float>::max();
    picture::CellCode best_code = 0;
    for (const picture::CellCode code : PenCodes()) {
      const float error = DrawnError(glyphs_, code, pixels);
      if (error < best) {
        best = error;
        best_code = code;
      }
    }
    const auto match = matcher_.Nearest(pixels);
    EXPECT_NEAR(match.error, best, 1e-5) << "sample " << sample;
    // Only a tie within rounding may choose another code, one of the same error.
    if (match.code != best_code) {
      EXPECT_NEAR(DrawnError(glyphs_, match.code, pixels), best, 1e-5) << "sample " << sample;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CellHeights, ImageCellMatcherTest, ::testing::Values(16, 8),
                         [](const auto& param) { return "Height" + std::to_string(param.param); });

struct BoxCase {
  const char* name;
  int width;
  int height;
  int rows;
  CellBox box;
};

// Cells of 8 x 16 pixels stand for 8 x 19.2 square pixels (25 rows), of 8 x 8 for 8 x 9.6 (50
// rows); the box is centred on the canvas (columns 1-79, rows 2 to the last but one).
TEST(FittedCellBox, KeepsTheAspectOnThePcsScreenAndCentresTheBox) {
  const std::vector<BoxCase> cases = {
      {"canvas_shape", 632, 442, 25, {1, 2, 79, 23}},
      {"square", 100, 100, 25, {13, 2, 55, 23}},
      {"square_at_50_rows", 100, 100, 50, {11, 2, 58, 48}},
      {"pc_screen_640x400", 640, 400, 25, {1, 3, 79, 21}},
      {"four_to_three", 640, 480, 25, {3, 2, 74, 23}},
      {"wide_line", 10000, 1, 25, {1, 13, 79, 1}},
      {"tall_line", 1, 10000, 25, {40, 2, 1, 23}},
      {"one_pixel", 1, 1, 25, {13, 2, 55, 23}},
  };
  for (const BoxCase& c : cases) {
    EXPECT_EQ(converter::FittedCellBox(c.width, c.height, c.rows), c.box) << c.name;
  }
}

// An image of the whole screen lies on it as it is, in either layout; one pixel more is fitted.
TEST(ImageBoxOf, TakesAnImageOfTheWholeScreenAsTheScreen) {
  EXPECT_EQ(converter::ImageBoxOf(640, 400, 25), (CellBox{1, 2, 79, 23}));
  EXPECT_EQ(converter::ImageBoxOf(640, 400, 50), (CellBox{1, 2, 79, 48}));
  EXPECT_EQ(converter::ImageBoxOf(640, 401, 25), converter::FittedCellBox(640, 401, 25));
}

TEST(Resampled, AveragesInLinearLightAndEnlargesByCopying) {
  DecodedImage checker{2, 2, {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF}};
  const auto one = converter::Resampled(checker, 1, 1);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_NEAR(one[0].red, 0.5, 1e-6);
  EXPECT_NEAR(one[0].blue, 0.5, 1e-6);

  const auto enlarged = converter::Resampled(SolidImage(1, 1, 0xAA5500), 3, 5);
  ASSERT_EQ(enlarged.size(), 15U);
  for (const auto& pixel : enlarged) {
    EXPECT_NEAR(pixel.red, converter::LinearOf(0xAA), 1e-6);
    EXPECT_NEAR(pixel.green, converter::LinearOf(0x55), 1e-6);
    EXPECT_NEAR(pixel.blue, 0, 1e-6);
  }

  // Shrunk by a factor that is no whole number, the light of the whole image is kept.
  std::mt19937 random(3);
  DecodedImage noise{7, 5, {}};
  double sum = 0;
  for (int at = 0; at < 35; ++at) {
    const std::uint32_t grey = random() % 256;
    noise.pixels.push_back(grey << 16 | grey << 8 | grey);
    sum += converter::LinearOf(grey);
  }
  double resampled_sum = 0;
  for (const auto& pixel : converter::Resampled(noise, 3, 2)) resampled_sum += pixel.green;
  EXPECT_NEAR(resampled_sum / 6, sum / 35, 1e-5);
}

class PictureOfImageTest : public ::testing::TestWithParam<int> {
 protected:
  int Rows() const { return GetParam(); }
  const converter::CellGlyphs glyphs_ = converter::CellGlyphs::Vga(Rows() == 50 ? 8 : 16);

  static picture::CellCode At(const converter::ImageImport& import, int rows, int column, int row) {
    return import.picture[static_cast<std::size_t>((column - 1) * rows + (row - 1))];
  }
};

TEST_P(PictureOfImageTest, ASolidVgaColourFillsItsBoxWithFullBlocks) {
  for (int colour = 0; colour < 16; ++colour) {
    const auto import =
        converter::PictureOfImage(SolidImage(40, 30, console::VgaColour(colour)), Rows(), glyphs_);
    ASSERT_EQ(import.picture.size(), static_cast<std::size_t>(80 * Rows()));
    const CellBox& box = import.box;
    for (int column = 1; column <= 80; ++column) {
      for (int row = 1; row <= Rows(); ++row) {
        const bool in_box = column >= box.column && column < box.column + box.columns &&
                            row >= box.row && row < box.row + box.rows;
        const picture::CellCode expected =
            in_box && colour != 0 ? picture::EncodeCell(1, colour) : 0;
        ASSERT_EQ(At(import, Rows(), column, row), expected)
            << "colour " << colour << " cell " << column << "," << row;
      }
    }
  }
}

TEST_P(PictureOfImageTest, HalvesOfTwoColoursStayApart) {
  DecodedImage image = SolidImage(64, 48, console::VgaColour(4));
  for (int y = 0; y < 48; ++y) {
    for (int x = 32; x < 64; ++x)
      image.pixels[static_cast<std::size_t>(y * 64 + x)] = console::VgaColour(9);
  }
  const auto import = converter::PictureOfImage(image, Rows(), glyphs_);
  const CellBox& box = import.box;
  EXPECT_EQ(At(import, Rows(), box.column, box.row), picture::EncodeCell(1, 4));
  EXPECT_EQ(At(import, Rows(), box.column + box.columns - 1, box.row + box.rows - 1),
            picture::EncodeCell(1, 9));
}

// A colour between two shades of one VGA colour (blue between the light and the medium shade)
// becomes a mix that looks nearer to it from a distance (a blur of half a cell) than the one
// tone whose mean colour is nearest; a colour far from every such pair (a teal
// between cyan and blue) is drawn as that one code rather than as a chequer of far tones,
// which would look busy up close: never further than it from a distance.
TEST_P(PictureOfImageTest, AColourBetweenTwoShadesBecomesAMixAndNoColourIsDrawnWorse) {
  for (const std::uint32_t between : {0x00006CU, 0x2080A0U}) {
    SCOPED_TRACE(between);
    const DecodedImage image = SolidImage(100, 70, between);
    const converter::Oklab wanted = converter::OklabOf(between);
    // The tone (the block or a shade) whose drawing's mean colour (in linear light) is nearest in
    // OKLab. (A frame piece's lines would be structure that the image lacks.)
    std::vector<std::uint8_t> drawing(static_cast<std::size_t>(8 * glyphs_.Height()));
    picture::CellCode single = 0;
    float nearest = std::numeric_limits<float>::max();
    for (const picture::CellCode code : PenCodes()) {
      if (picture::DecodeCell(code).pattern > 4) continue;
      converter::DrawCell(glyphs_, converter::LookOf(converter::CanvasCellOf(code)),
                          converter::BlinkPhase::kVisible, drawing.data(), 8);
      std::array<float, 3> mean{};
      for (const std::uint8_t colour : drawing) {
        const std::uint32_t rgb = console::VgaColour(colour);
        mean[0] += converter::LinearOf(rgb >> 16) / static_cast<float>(drawing.size());
        mean[1] += converter::LinearOf(rgb >> 8) / static_cast<float>(drawing.size());
        mean[2] += converter::LinearOf(rgb) / static_cast<float>(drawing.size());
      }
      const float error =
          converter::ColourError(wanted, converter::OklabOfLinear(mean[0], mean[1], mean[2]));
      if (error < nearest) {
        nearest = error;
        single = code;
      }
    }
    const auto import = converter::PictureOfImage(image, Rows(), glyphs_);
    const CellBox& box = import.box;
    std::vector<picture::CellCode> codes;
    for (int row = box.row; row < box.row + box.rows; ++row) {
      for (int column = box.column; column < box.column + box.columns; ++column) {
        codes.push_back(At(import, Rows(), column, row));
      }
    }
    const std::vector<converter::LinearColour> pixels =
        converter::BoxPixels(image, box, glyphs_.Height());
    const int width = box.columns * 8;
    const int height = box.rows * glyphs_.Height();
    const double drawn = converter::SeenDistance(
        pixels, converter::DrawnCodes(codes, box.columns, glyphs_), width, height, 4);
    const double alone = converter::SeenDistance(
        pixels,
        converter::DrawnCodes(std::vector<std::uint8_t>(codes.size(), single), box.columns,
                              glyphs_),
        width, height, 4);
    std::sort(codes.begin(), codes.end());
    const auto kinds = std::unique(codes.begin(), codes.end()) - codes.begin();
    if (between == 0x00006CU) {
      EXPECT_GE(kinds, 2) << "a mix";
      EXPECT_LT(drawn, alone * 0.95) << "the nearest code alone: " << int{single};
    } else {
      EXPECT_LE(drawn, alone * 1.001) << "the nearest code alone: " << int{single};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureOfImageTest, ::testing::Values(25, 50),
                         converter_test::RowsName());

// A small image with smooth gradients, hard edges and fine detail: seen from a distance (blurs
// of 2 and 4 pixels) the picture is nearer to it than the mean colour of each cell drawn alone,
// the block or a shade in the nearest colour; and what it costs stays where it was measured.
TEST(PictureOfImage, SeenFromADistanceItBeatsEachCellsMeanColour) {
  DecodedImage image{96, 64, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const int dx = x - 60;
      const int dy = y - 30;
      const bool disc = dx * dx + dy * dy < 300;
      const bool stripe = x > 10 && x < 14;
      const auto red = static_cast<std::uint32_t>(x * 255 / 95);
      const auto blue = static_cast<std::uint32_t>(y * 255 / 63);
      image.pixels.push_back(disc ? 0xFFFF55U : stripe ? 0xFFFFFFU : red << 16 | 0x30U << 8 | blue);
    }
  }
  const converter::CellGlyphs glyphs = converter::CellGlyphs::Vga(16);
  const auto import = converter::PictureOfImage(image, 25, glyphs);
  const CellBox& box = import.box;
  const std::vector<converter::LinearColour> pixels = converter::BoxPixels(image, box, 16);
  const int width = box.columns * 8;
  // Each cell alone: the block or a shade (or nothing) whose mean is nearest to the cell's.
  std::vector<std::uint8_t> ours;
  std::vector<std::uint8_t> means;
  for (int row = 0; row < box.rows; ++row) {
    for (int column = 0; column < box.columns; ++column) {
      ours.push_back(import.picture[picture::GridOffset(box.column + column, box.row + row, 25)]);
      std::array<float, 3> mean{};
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const auto& pixel =
              pixels[static_cast<std::size_t>((row * 16 + y) * width + column * 8 + x)];
          mean[0] += pixel.red / 128;
          mean[1] += pixel.green / 128;
          mean[2] += pixel.blue / 128;
        }
      }
      const converter::Oklab lab = converter::OklabOfLinear(mean[0], mean[1], mean[2]);
      std::uint8_t best = 0;
      float nearest = converter::ColourError(lab, converter::Oklab{});
      for (int pattern = 1; pattern <= 4; ++pattern) {
        const float share =
            std::array{1.0F, 0.25F, 0.5F, 0.75F}[static_cast<std::size_t>(pattern - 1)];
        for (int colour = 1; colour < 16; ++colour) {
          const std::uint32_t rgb = console::VgaColour(colour);
          const float error = converter::ColourError(
              lab, converter::OklabOfLinear(share * converter::LinearOf(rgb >> 16),
                                            share * converter::LinearOf(rgb >> 8),
                                            share * converter::LinearOf(rgb)));
          if (error < nearest) {
            nearest = error;
            best = picture::EncodeCell(pattern, colour);
          }
        }
      }
      means.push_back(best);
    }
  }
  const auto drawn_ours = converter::DrawnCodes(ours, box.columns, glyphs);
  const auto drawn_means = converter::DrawnCodes(means, box.columns, glyphs);
  for (const double sigma : {2.0, 4.0}) {
    const double our_error =
        converter::SeenDistance(pixels, drawn_ours, width, box.rows * 16, sigma);
    const double mean_error =
        converter::SeenDistance(pixels, drawn_means, width, box.rows * 16, sigma);
    EXPECT_LT(our_error, mean_error) << "blurred by " << sigma;
    std::printf("blurred by %.0f: %.4f, each cell's mean colour %.4f\n", sigma, our_error,
                mean_error);
  }
}

// A GIF file of an image of at most 256 colours, made with giflib; the colour of index
// `transparent` (if any) is transparent.
std::string EncodeGif(const DecodedImage& image, int transparent = -1) {
  std::vector<std::uint32_t> palette;
  std::vector<GifPixelType> indices;
  for (const std::uint32_t pixel : image.pixels) {
    auto found = std::find(palette.begin(), palette.end(), pixel);
    if (found == palette.end()) found = palette.insert(palette.end(), pixel);
    indices.push_back(static_cast<GifPixelType>(found - palette.begin()));
  }
  palette.resize(256, 0);
  std::vector<GifColorType> colours;
  for (const std::uint32_t colour : palette) {
    colours.push_back({static_cast<GifByteType>(colour >> 16),
                       static_cast<GifByteType>(colour >> 8), static_cast<GifByteType>(colour)});
  }
  std::string file;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &file,
      [](GifFileType* out, const GifByteType* bytes, int count) {
        static_cast<std::string*>(out->UserData)
            ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        return count;
      },
      &error);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map);
  if (transparent >= 0) {
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr);
  for (int y = 0; y < image.height; ++y) {
    EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y * image.width), image.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

// A lossless WebP file of an image, made with libwebp.
std::string EncodeWebp(const DecodedImage& image) {
  std::vector<std::uint8_t> rgb;
  for (const std::uint32_t pixel : image.pixels) {
    rgb.insert(rgb.end(),
               {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel)});
  }
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGB(rgb.data(), image.width, image.height, image.width * 3, &out);
  std::string file(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return file;
}

// An animated WebP file of two frames, made with libwebpmux: the image, then its colours
// turned round.
std::string EncodeAnimatedWebp(const DecodedImage& image) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(image.width, image.height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  for (int frame = 0; frame < 2; ++frame) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = image.width;
    picture.height = image.height;
    WebPPictureAlloc(&picture);
    for (std::size_t at = 0; at < image.pixels.size(); ++at) {
      const std::uint32_t rgb = frame == 0 ? image.pixels[at] : ~image.pixels[at] & 0xFFFFFFU;
      picture.argb[at] = 0xFF000000U | rgb;
    }
    WebPAnimEncoderAdd(encoder, &picture, frame * 500, &config);
    WebPPictureFree(&picture);
  }
  WebPAnimEncoderAdd(encoder, nullptr, 1000, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::string file(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return file;
}

// A JPEG file of an image, made with libjpeg; with `full_colour` the colours are kept for every
// pixel, not for blocks of 2 x 2.
std::string EncodeJpeg(const DecodedImage& image, int quality, bool full_colour = false,
                       bool progressive = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (full_colour) {
    for (int component = 0; component < 3; ++component) {
      info.comp_info[component].h_samp_factor = 1;
      info.comp_info[component].v_samp_factor = 1;
    }
  }
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> line(static_cast<std::size_t>(image.width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t rgb =
          image.pixels[static_cast<std::size_t>(info.next_scanline *
                                                static_cast<JDIMENSION>(image.width)) +
                       static_cast<std::size_t>(x)];
      line[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(rgb >> 16);
      line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(rgb >> 8);
      line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(rgb);
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// An RGB PNG file of an image.
std::string EncodePng(const DecodedImage& image) {
  converter::RgbImage rgb{image.width, image.height, {}};
  for (const std::uint32_t pixel : image.pixels) {
    rgb.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return converter::RgbPngImage(rgb);
}

// An interlaced RGB PNG file of an image (Adam7), made with libpng.
std::string EncodeInterlacedPng(const DecodedImage& image) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  std::vector<png_byte> line(static_cast<std::size_t>(image.width) * 3);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const std::uint32_t rgb =
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)];
        line[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(rgb >> 16);
        line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
        line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(rgb);
      }
      png_write_row(png, line.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// A PNG chunk: its length, type and data, and their CRC.
std::string PngChunk(const std::string& type_and_data) {
  std::string chunk;
  const auto length = static_cast<std::uint32_t>(type_and_data.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(length >> shift);
  chunk += type_and_data;
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                                       static_cast<uInt>(type_and_data.size())));
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift);
  return chunk;
}

// A PNG file whose header claims `width` x `height` pixels, with no pixels after it.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  std::string header = "IHDR";
  for (const std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(value >> shift);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk(header) + PngChunk("IDAT") +
         PngChunk("IEND");
}

// A JPEG file with the size in its frame header changed to `width` x `height`.
std::string WithJpegSize(std::string jpeg, int width, int height) {
  const std::size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) return jpeg;
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width);
  return jpeg;
}

TEST(DecodeJpeg, GivesThePixelsOfTheImage) {
  const std::string jpeg = EncodeJpeg(SolidImage(33, 17, 0x55FF55), 95);
  const DecodedImage image =
      converter::DecodeJpeg({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
  EXPECT_EQ(image.width, 33);
  EXPECT_EQ(image.height, 17);
  for (const std::uint32_t pixel : image.pixels) {
    EXPECT_NEAR(static_cast<int>(pixel >> 16), 0x55, 3);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0xFF, 3);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0x55, 3);
  }
}

// An image that must be held whole (an interlaced PNG image, a progressive JPEG image's
// coefficients, a GIF image's screen, an animated or lossless WebP image) is refused with the
// memory it needs before any of it is taken, where the request allows less; given that much, it
// is read as without a limit.
TEST(WholeImages, AskForTheMemoryTheyHoldBeforeTakingIt) {
  DecodedImage image = SolidImage(300, 200, console::VgaColour(5));
  for (std::size_t at = 0; at < image.pixels.size(); at += 7) image.pixels[at] = 0xC0C0C0;
  const auto pixels = static_cast<std::uint64_t>(image.width * image.height);
  const struct {
    const char* name;
    std::string file;
    converter::Reader reader;
    std::uint64_t least;  // of the bytes it needs
  } kinds[] = {
      {"interlaced PNG", EncodeInterlacedPng(image), converter::ReadPngImage, pixels * 4},
      {"progressive JPEG", EncodeJpeg(image, 90, false, true), converter::ReadJpegImage,
       pixels * 2},
      {"GIF", EncodeGif(image), converter::ReadGifImage, pixels * 4},
      {"lossless WebP", EncodeWebp(image), converter::ReadWebpImage, pixels * 4},
      {"animated WebP", EncodeAnimatedWebp(image), converter::ReadWebpImage, pixels * 8},
  };
  converter::GlyphCache glyphs("");
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(kind.file.data()), kind.file.size());
    converter::ReadRequest request{bytes, "bild", "", 25, glyphs};
    const std::vector<std::uint8_t> unlimited = kind.reader(request);
    request.whole_image_memory = 1000;
    std::uint64_t wanted = 0;
    try {
      kind.reader(request);
      ADD_FAILURE() << "read in 1000 bytes";
    } catch (const converter::MemoryWanted& refusal) {
      wanted = refusal.Bytes();
    }
    EXPECT_GE(wanted, kind.least);
    request.whole_image_memory = wanted;
    EXPECT_EQ(kind.reader(request), unlimited);
  }
  // One of a single scan, or read row by row, asks for nothing.
  const std::string baseline = EncodeJpeg(image, 90);
  const std::string png = EncodePng(image);
  for (const std::string* file : {&baseline, &png}) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file->data()),
                                              file->size());
    converter::ReadRequest request{bytes, "bild", "", 25, glyphs};
    request.whole_image_memory = 0;
    EXPECT_NO_THROW((file == &png ? converter::ReadPngImage : converter::ReadJpegImage)(request));
  }
}

class ImageCli : public converter_test::ConverterTest {};

// Images held whole in more than a picture's share of the run's memory take more of it, and are
// read as any other: an interlaced PNG image of 4.8 million pixels (34 MB held) and a
// progressive JPEG image of 12 million (its coefficients 36 MB), beside the same images read row
// by row, several at a time.
TEST_F(ImageCli, ImagesHeldWholeTakeTheMemoryTheyNeed) {
  DecodedImage square = SolidImage(2200, 2200, console::VgaColour(3));
  for (std::size_t at = 0; at < square.pixels.size() / 2; ++at) square.pixels[at] = 0xFF5555;
  converter_test::WriteFile(dir_ / "zeilen.png", EncodePng(square));
  converter_test::WriteFile(dir_ / "verschraenkt.png", EncodeInterlacedPng(square));
  DecodedImage wide = SolidImage(4000, 3000, console::VgaColour(14));
  for (std::size_t at = 0; at < wide.pixels.size() / 3; ++at) wide.pixels[at] = 0x5555FF;
  converter_test::WriteFile(dir_ / "einfach.jpg", EncodeJpeg(wide, 90));
  converter_test::WriteFile(dir_ / "schrittweise.jpg", EncodeJpeg(wide, 90, false, true));
  std::filesystem::create_directories(dir_ / "aus");
  const auto result = Convert({"-j", "4", "-f", "zkr", "-o", "aus", "zeilen.png",
                               "verschraenkt.png", "einfach.jpg", "schrittweise.jpg"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(converter_test::ReadFile(dir_ / "aus/verschraenkt.ZKR"),
            converter_test::ReadFile(dir_ / "aus/zeilen.ZKR"));
  EXPECT_EQ(converter_test::ReadFile(dir_ / "aus/schrittweise.ZKR"),
            converter_test::ReadFile(dir_ / "aus/einfach.ZKR"));
}

TEST_F(ImageCli, PngAndJpegImagesBecomePicturesOfTheirColours) {
  DecodedImage image = SolidImage(80, 60, console::VgaColour(12));
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 40; ++x)
      image.pixels[static_cast<std::size_t>(y * 80 + x)] = console::VgaColour(3);
  }
  converter_test::WriteFile(dir_ / "bild.png", EncodePng(image));
  converter_test::WriteFile(dir_ / "foto.jpg", EncodeJpeg(image, 95));
  converter_test::WriteFile(dir_ / "foto-ohne-endung", EncodeJpeg(image, 95));
  // The same far larger: a JPEG decoded at a reduced scale, a PNG read row by row.
  DecodedImage large = SolidImage(2000, 1500, console::VgaColour(12));
  for (int y = 0; y < 1500; ++y) {
    for (int x = 0; x < 1000; ++x)
      large.pixels[static_cast<std::size_t>(y * 2000 + x)] = console::VgaColour(3);
  }
  converter_test::WriteFile(dir_ / "gross.png", EncodePng(large));
  converter_test::WriteFile(dir_ / "gross.jpg", EncodeJpeg(large, 95));
  // GIF and WebP: the first frame of an animated one.
  converter_test::WriteFile(dir_ / "bild.gif", EncodeGif(image));
  converter_test::WriteFile(dir_ / "bild.webp", EncodeWebp(image));
  converter_test::WriteFile(dir_ / "gross.webp", EncodeWebp(large));
  converter_test::WriteFile(dir_ / "bewegt.webp", EncodeAnimatedWebp(image));
  for (const std::string input :
       {"bild.png", "foto.jpg", "foto-ohne-endung", "gross.png", "gross.jpg", "bild.gif",
        "bild.webp", "gross.webp", "bewegt.webp"}) {
    for (const int rows : {25, 50}) {
      const auto result =
          Convert({"--rows", std::to_string(rows), "-f", "zkr", "-o", "X.ZKR", input});
      ASSERT_EQ(result.exit_code, 0) << input << ": " << result.err;
      const auto picture = converter_test::ReadBytes(dir_ / "X.ZKR");
      ASSERT_EQ(picture.size(), static_cast<std::size_t>(80 * rows));
      const CellBox box = converter::FittedCellBox(80, 60, rows);
      auto at = [&](int column, int row) {
        return picture[static_cast<std::size_t>((column - 1) * rows + (row - 1))];
      };
      EXPECT_EQ(at(box.column, box.row), picture::EncodeCell(1, 3)) << input << " " << rows;
      EXPECT_EQ(at(box.column + box.columns - 1, box.row + box.rows - 1),
                picture::EncodeCell(1, 12))
          << input << " " << rows;
      EXPECT_EQ(at(box.column - 1, box.row), 0) << input << " " << rows;
    }
  }
  // A GIF's transparent colour (here the left half's) lies on black.
  converter_test::WriteFile(dir_ / "halb-klar.gif", EncodeGif(image, 0));
  ASSERT_EQ(Convert({"-f", "zkr", "-o", "H.ZKR", "halb-klar.gif"}).exit_code, 0);
  const auto clear = converter_test::ReadBytes(dir_ / "H.ZKR");
  const CellBox box = converter::FittedCellBox(80, 60, 25);
  EXPECT_EQ(clear[picture::GridOffset(box.column, box.row, 25)], 0);
  EXPECT_EQ(clear[picture::GridOffset(box.column + box.columns - 1, box.row, 25)],
            picture::EncodeCell(1, 12));
  // --dither is taken for images and changes nothing in one of VGA colours.
  EXPECT_EQ(Convert({"--dither", "-f", "zkr", "-o", "D.ZKR", "bild.png"}).exit_code, 0);
  EXPECT_EQ(Convert({"-f", "zkr", "-o", "E.ZKR", "bild.png"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadFile(dir_ / "D.ZKR"), converter_test::ReadFile(dir_ / "E.ZKR"));
}

// Transparent parts of a PNG image lie on black: a clear image gives empty cells, one half
// covered gives the colour at half its light (in linear light), a mix of its shades.
TEST_F(ImageCli, TransparentPartsOfAPngImageLieOnBlack) {
  for (const int alpha : {0, 128, 255}) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = 300;
    header.height = 200;
    header.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels;
    for (int at = 0; at < 300 * 200; ++at) {
      pixels.insert(pixels.end(), {0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(alpha)});
    }
    png_alloc_size_t size = 0;
    ASSERT_NE(png_image_write_to_memory(&header, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
    std::string file(size, '\0');
    ASSERT_NE(png_image_write_to_memory(&header, file.data(), &size, 0, pixels.data(), 0, nullptr),
              0);
    converter_test::WriteFile(dir_ / "klar.png", file);
    ASSERT_EQ(Convert({"-f", "zkr", "-o", "K.ZKR", "klar.png"}).exit_code, 0);
    const auto picture = converter_test::ReadBytes(dir_ / "K.ZKR");
    const CellBox box = converter::FittedCellBox(300, 200, 25);
    const picture::CellCode middle =
        picture[picture::GridOffset(box.column + box.columns / 2, box.row + box.rows / 2, 25)];
    if (alpha == 0) {
      EXPECT_EQ(middle, 0);
    } else if (alpha == 255) {
      EXPECT_EQ(middle, picture::EncodeCell(1, 15));
    } else {
      EXPECT_NE(middle, 0) << "half the light of white";
      EXPECT_NE(middle, picture::EncodeCell(1, 15)) << "half the light of white";
    }
  }
}

// The sample picture's image saved as a JPEG of high quality (as an image editor would) lies on
// the whole screen and comes back as the picture, cell for cell.
TEST_F(ImageCli, AJpegOfAPicturesImageComesBackAsThePicture) {
  const auto png = converter_test::DecodePng(ReadFile(ZK_DOC_DIR "/BERGHAUS.png").value_or(""));
  ASSERT_TRUE(png.has_value());
  const DecodedImage image{png->width, png->height, png->pixels};
  converter_test::WriteFile(dir_ / "berghaus.jpg", EncodeJpeg(image, 95, true));
  const auto result = Convert({"-o", "B.ZKR", "berghaus.jpg"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(converter_test::ReadFile(dir_ / "B.ZKR"), ReadFile(ZK_DOC_DIR "/BERGHAUS.ZKR"));
}

TEST_F(ImageCli, BadImagesAreOneLineAndExitOne) {
  const DecodedImage image = SolidImage(64, 48, 0x336699);
  const std::string png = EncodePng(image);
  const std::string jpeg = EncodeJpeg(image, 90);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // the start of the message after the file's name
  };
  const std::vector<Case> cases = {
      {"leer.png", "", "not a readable PNG image ("},
      {"halb.png", png.substr(0, png.size() / 2), "not a readable PNG image ("},
      {"text.png", "kein Bild, nur Text\n", "not a readable PNG image ("},
      {"null.png", PngHeader(0, 10), "not a readable PNG image ("},
      {"riesig.png", PngHeader(100000, 100000),
       "an image of 100000 x 100000 pixels, more than 48 million"},
      {"leer.jpg", "", "not a readable JPEG image ("},
      {"halb.jpg", jpeg.substr(0, jpeg.size() / 2), "not a readable JPEG image (Premature end"},
      // Cut in its image data, after the start of scan, but ending with the end marker.
      {"geschnitten.jpg", jpeg.substr(0, (jpeg.find("\xFF\xDA") + jpeg.size()) / 2) + "\xFF\xD9",
       "not a readable JPEG image (Corrupt JPEG data: premature end of data segment)"},
      {"text.jpg", "kein Bild, nur Text\n", "not a readable JPEG image ("},
      {"null.jpg", WithJpegSize(jpeg, 64, 0), "not a readable JPEG image ("},
      {"riesig.jpg", WithJpegSize(jpeg, 60000, 60000),
       "an image of 60000 x 60000 pixels, more than 48 million"},
      {"halb.gif", EncodeGif(image).substr(0, 40), "not a readable GIF image ("},
      {"halb.webp", EncodeWebp(image).substr(0, 30), "not a readable WebP image ("},
      {"bild.bmp", std::string("BM") + std::string(3000, '\0'),
       "a BMP image, a format that Zellwandel does not read"},
      {"bild", std::string("%PDF-1.4") + std::string(3000, ' '),
       "a PDF document, a format that Zellwandel does not read"},
  };
  for (const Case& c : cases) {
    converter_test::WriteFile(dir_ / c.name, c.bytes);
    const auto result = Convert({"-f", "zkr", "-o", "X.ZKR", c.name});
    EXPECT_EQ(result.exit_code, 1) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    const auto lines = converter_test::LinesOf(result.err);
    ASSERT_EQ(lines.size(), 1U) << c.name << ": " << result.err;
    EXPECT_TRUE(lines[0].starts_with(std::string("Zellwandel: ") + c.name + ": " + c.reason))
        << lines[0];
    EXPECT_FALSE(std::filesystem::exists(dir_ / "X.ZKR")) << c.name;
  }
}

}  // namespace

namespace {

// Images are read several at a time with -j, and give what one after the other gives: the same
// pictures, the same messages in the order of the command line.
TEST_F(ImageCli, SeveralAtATimeGiveWhatOneAfterTheOtherGives) {
  std::vector<std::string> inputs;
  for (int index = 0; index < 12; ++index) {
    DecodedImage image{30 + index * 7, 20 + index * 3, {}};
    for (int at = 0; at < image.width * image.height; ++at) {
      image.pixels.push_back(
          (static_cast<std::uint32_t>(at) * 2654435761U + static_cast<std::uint32_t>(index)) &
          0xFFFFFFU);
    }
    const std::string name = "bild" + std::to_string(index) + (index % 2 == 0 ? ".png" : ".jpg");
    converter_test::WriteFile(dir_ / name,
                              index % 2 == 0 ? EncodePng(image) : EncodeJpeg(image, 80));
    inputs.push_back(name);
    if (index == 4) inputs.emplace_back("fehlt.png");
    if (index == 7) {
      converter_test::WriteFile(dir_ / "kaputt.jpg", std::string("\xFF\xD8\xFF kaputt"));
      inputs.emplace_back("kaputt.jpg");
    }
  }
  std::map<std::string, std::string> pictures[2];
  std::string messages[2];
  for (const int run : {0, 1}) {
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    std::vector<std::string> arguments = {"-j", run == 0 ? "1" : "8", "-f", "zkr", "-o", "out/"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const auto result = Convert(arguments);
    EXPECT_EQ(result.exit_code, 1);
    messages[run] = result.err;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out")) {
      pictures[run][entry.path().filename().string()] =
          converter_test::ReadFile(entry.path()).value_or("");
    }
  }
  EXPECT_EQ(pictures[0].size(), 12U);
  EXPECT_TRUE(pictures[1] == pictures[0]) << "the pictures differ";
  EXPECT_EQ(messages[1], messages[0]);
  const auto lines = converter_test::LinesOf(messages[0]);
  ASSERT_EQ(lines.size(), 2U) << messages[0];
  EXPECT_EQ(lines[0], "Zellwandel: fehlt.png: No such file or directory");
  EXPECT_TRUE(lines[1].starts_with("Zellwandel: kaputt.jpg: not a readable JPEG image ("))
      << lines[1];
}

}  // namespace
