// The converter's own outputs read back: ANSI art, coloured text in each colour mode, PNG
// images, XBin and BinaryText of random pictures give back the same picture file, in both layouts,
// through the real Zellwandel; and the picture files it writes are what the editor saves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/canvas/canvas.h"
#include "converter/formats/png_image.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/glyphs/raster.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::Bytes;
using converter_test::InCanvas;
using converter_test::PictureOf;
using converter_test::ProcessResult;

// A random picture of pen codes: empty cells and every pattern in every colour, a seed each;
// the cells outside the canvas hold junk, which no output shows.
Bytes RandomPenPicture(int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pattern(0, 12);
  std::uniform_int_distribution<int> colour(1, 15);
  return PictureOf(rows, [&](int c, int r) {
    const int p = pattern(random);
    const int code = p == 0 ? 0 : p * 20 + colour(random);
    return InCanvas(c, r, rows) ? code : 77;
  });
}

// Every pen code once, in canvas order, then empty cells.
Bytes EveryPenCode(int rows) {
  return PictureOf(rows, [rows](int c, int r) {
    if (!InCanvas(c, r, rows)) return 0;
    const int at = (c - 1) * (rows - 2) + (r - 2);
    if (at >= 180) return 0;
    return (at / 15 + 1) * 20 + at % 15 + 1;
  });
}

// The picture file as the editor saves it: every cell outside the canvas 0.
Bytes Saved(const Bytes& picture, int rows) {
  return PictureOf(rows, [&](int c, int r) {
    return InCanvas(c, r, rows) ? picture[static_cast<std::size_t>((c - 1) * rows + (r - 1))] : 0;
  });
}

struct Way {
  const char* name;
  std::vector<std::string> out;  // the options that write the output OUT
  const char* file;
};

class RoundTrip : public converter_test::ConverterTest,
                  public ::testing::WithParamInterface<int> {};

TEST_P(RoundTrip, OwnOutputsGiveBackTheSamePictureFile) {
  const int rows = GetParam();
  const std::vector<Way> ways = {{"ans", {"-f", "ans"}, "OUT.ans"},
                                 {"text 24bit", {"-f", "text", "-c", "24bit"}, "OUT.txt"},
                                 {"text 256", {"-f", "text", "-c", "256"}, "OUT.txt"},
                                 {"text 16", {"-f", "text", "-c", "16"}, "OUT.txt"},
                                 {"png", {"-f", "png"}, "OUT.png"},
                                 {"xbin", {"-f", "xbin"}, "OUT.xb"},
                                 {"bin", {"-f", "bin"}, "OUT.bin"}};
  std::vector<Bytes> pictures = {EveryPenCode(rows), Bytes(static_cast<std::size_t>(80 * rows))};
  for (unsigned seed = 1; seed <= 6; ++seed) pictures.push_back(RandomPenPicture(rows, seed));
  int compared = 0;
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    converter_test::WriteFile(dir_ / "BILD.ZKR", pictures[index]);
    for (const Way& way : ways) {
      std::vector<std::string> to = way.out;
      to.insert(to.end(), {"-o", way.file, "BILD.ZKR"});
      ASSERT_EQ(Convert(to).exit_code, 0) << way.name;
      // Back into a file whose extension names the format, without saying the layout: text
      // and ANSI art have their rows, an image tells its layout by its cells, but an image of
      // nothing but empty cells is the same in both and needs --rows.
      std::vector<std::string> back_options = {"-o", "ZURUECK.ZKR", way.file};
      if (index == 1 && std::string(way.name) == "png") {
        back_options.insert(back_options.begin(), {"--rows", std::to_string(rows)});
      }
      const ProcessResult back = Convert(back_options);
      ASSERT_EQ(back.exit_code, 0) << way.name << ": " << back.err;
      EXPECT_EQ(converter_test::ReadBytes(dir_ / "ZURUECK.ZKR"), Saved(pictures[index], rows))
          << way.name << ", picture " << index;
      ++compared;
    }
  }
  EXPECT_EQ(compared, static_cast<int>(pictures.size() * ways.size()));
  RecordProperty("round_trips", compared);
}

// Codes no pen paints (blinking ones, patterns in black) come back as codes that draw the same:
// the picture read back shows exactly what the picture showed.
TEST_P(RoundTrip, EveryCodeComesBackAsACodeThatDrawsTheSame) {
  const int rows = GetParam();
  converter_test::WriteFile(dir_ / "BILD.ZKR", converter_test::AllCodesPicture(rows));
  for (const std::string format : {"ans", "text"}) {
    ASSERT_EQ(Convert({"-f", format, "-o", "OUT." + format, "BILD.ZKR"}).exit_code, 0);
    ASSERT_EQ(Convert({"-f", "zkr", "-o", "ZURUECK.ZKR", "OUT." + format}).exit_code, 0);
    EXPECT_EQ(Convert({"-o", "-", "ZURUECK.ZKR"}).out, Convert({"-o", "-", "BILD.ZKR"}).out)
        << format;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip, ::testing::Values(25, 50), converter_test::RowsName());

class PictureOutput : public converter_test::ConverterTest {};

TEST_F(PictureOutput, IsTheCanvasAloneInTheLayoutAsked) {
  const Bytes picture = RandomPenPicture(25, 9);
  converter_test::WriteFile(dir_ / "BILD.ZKR", picture);
  ASSERT_EQ(Convert({"-f", "zkr", "-o", "neu.zkr", "BILD.ZKR"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "neu.zkr"), Saved(picture, 25));

  ASSERT_EQ(Convert({"--rows", "50", "-o", "GROSS.ZKR", "BILD.ZKR"}).exit_code, 0);
  const Bytes tall = converter_test::ReadBytes(dir_ / "GROSS.ZKR");
  ASSERT_EQ(tall.size(), 4000u);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 50; ++r) {
      const int want = c <= 79 && r >= 2 && r <= 24
                           ? picture[static_cast<std::size_t>((c - 1) * 25 + (r - 1))]
                           : 0;
      ASSERT_EQ(tall[static_cast<std::size_t>((c - 1) * 50 + (r - 1))], want) << c << "," << r;
    }
  }
  // Beside the input, named as the editor names its files.
  converter_test::WriteFile(dir_ / "KUNST.ans", std::string("\x1b[0m\r\n\x1b[1;31m\xdb"));
  ASSERT_EQ(Convert({"-f", "zkr", "KUNST.ans"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "KUNST.ZKR").size(), 2000u);
}

TEST_F(PictureOutput, IsNeverThePictureItselfAndAFailedWriteLeavesTheOldFile) {
  const Bytes picture = RandomPenPicture(25, 3);
  converter_test::WriteFile(dir_ / "BILD.ZKR", picture);
  const ProcessResult result = Convert({"-f", "zkr", "BILD.ZKR"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: BILD.ZKR: is the picture itself; not overwritten\n");
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "BILD.ZKR"), picture);

  converter_test::WriteFile(dir_ / "ALT.ZKR", std::string("old"));
  converter_test::ChildOptions small_files;
  small_files.limit_file_size = 1000;
  const ProcessResult full = Convert({"-o", "ALT.ZKR", "BILD.ZKR"}, small_files);
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, "Zellwandel: ALT.ZKR: disk full or file too large\n");
  EXPECT_EQ(converter_test::ReadFile(dir_ / "ALT.ZKR"), "old");
}

// An image of the whole screen that the converter did not draw quite so (a pixel of the status
// line or of a cell changed, as by an image editor) lies on the screen as it is: it comes back as
// the picture, the changed cell as its nearest code. An image of another size is fitted into the
// canvas; a file that is no PNG image is one line and exit 1, and nothing is written.
TEST_F(PictureOutput, OtherImagesAreReadAsImagesAndBrokenOnesRefused) {
  const Bytes picture = RandomPenPicture(25, 4);
  const converter::Canvas canvas(picture);
  converter::GlyphCache glyphs("");
  converter::Raster raster = converter::RasterOf(canvas, glyphs.ForCanvas(canvas));
  converter::Raster outside = raster;
  outside.colours[5] = 12;  // a pixel of the status line
  converter::Raster inside = raster;
  inside.colours[static_cast<std::size_t>(20 * 640 + 13)] ^= 1;  // one pixel in a canvas cell
  for (const converter::Raster& edited : {outside, inside}) {
    converter_test::WriteFile(dir_ / "fremd.png", converter::PngImage(edited));
    const ProcessResult result = Convert({"-o", "FREMD.ZKR", "fremd.png"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(converter_test::ReadBytes(dir_ / "FREMD.ZKR"), Saved(picture, 25));
  }
  converter::Raster small = raster;
  small.width = 320;
  small.height = 200;
  small.colours.resize(320 * 200);
  converter_test::WriteFile(dir_ / "klein.png", converter::PngImage(small));
  EXPECT_EQ(Convert({"-o", "KLEIN.ZKR", "klein.png"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "KLEIN.ZKR").size(), 2000U);

  converter_test::WriteFile(dir_ / "kaputt.png",
                            std::string("\x89PNG\r\n\x1a\n") + std::string(40, 'x'));
  const ProcessResult broken = Convert({"-o", "KAPUTT.ZKR", "kaputt.png"});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err.rfind("Zellwandel: kaputt.png: not a readable PNG image (", 0), 0U)
      << broken.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KAPUTT.ZKR"));
  // The image as drawn is read.
  converter_test::WriteFile(dir_ / "eigen.png", converter::PngImage(raster));
  EXPECT_EQ(Convert({"-o", "EIGEN.ZKR", "eigen.png"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "EIGEN.ZKR"), Saved(picture, 25));
}

}  // namespace
