// PNG images read back with libpng and compared pixel by pixel: each glyph kind in its colour
// as the VGA draws it (or a console font, with --font-dir), blinking cells shown, the cells the
// editor keeps for itself black.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "converter/glyphs/console_font.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/decoding_table.h"

namespace {

using converter_test::InCanvas;

constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The sample cells: column 2k + 1 of row 2 + the pattern's number holds the pattern in colour
// k + 1; row 16 holds blinking codes; all else is empty but for codes in the undrawn cells.
int SampleCode(int c, int r, int rows) {
  if (!InCanvas(c, r, rows)) return 21 + (c + r) % 15;
  if (r >= 3 && r <= 14 && c % 2 == 1 && c <= 29) return (r - 2) * 20 + (c / 2) % 15 + 1;
  if (r == 16 && c <= 20) return c <= 10 ? c : 236 + c % 4;  // colours 237-246 and 252-255
  return 0;
}

// The glyph rows of a code page 437 code in a font, read from the font file on its own.
std::vector<std::uint8_t> FontRows(const converter::ConsoleFont& font, std::uint8_t code) {
  const auto glyph = font.GlyphOf(console::Cp437ToUnicode(code));
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(font.Height()), 0);
  if (!glyph) return rows;
  for (int y = 0; y < font.Height(); ++y) {
    for (int x = 0; x < 8; ++x) {
      if (font.Lit(*glyph, x, y))
        rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  return rows;
}

// Compares the pixels of one cell with a glyph in a colour on black; gives the number compared,
// or -1 after reporting the first difference.
int CompareCell(const converter_test::Image& image, int c, int r, int height,
                const std::vector<std::uint8_t>& rows, std::uint32_t colour) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = (rows[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
      const std::uint32_t want = lit ? colour : 0;
      const std::uint32_t got = image.At((c - 1) * 8 + x, (r - 1) * height + y);
      if (got != want) {
        ADD_FAILURE() << "cell " << c << "," << r << " pixel " << x << "," << y << ": " << std::hex
                      << got << " instead of " << want;
        return -1;
      }
    }
  }
  return 8 * height;
}

// The twelve pattern glyphs of both cell heights, written down row by row: the VGA's own, which
// Zellwandel draws unless told otherwise, and those of the FullGreek fonts of the console font
// package, which it draws with --font-dir and which put the double lines of 8 x 16 one row
// lower. A fault in the built-in glyphs or in reading a font (a wrong glyph taken through its
// table, the single-line stand-ins for the double lines, rows shifted) would show here.
struct GlyphShape {
  std::uint8_t code;
  std::vector<std::uint8_t> rows;  // repeated to the cell's height
};

const std::vector<GlyphShape> kVgaShapes16 = {
    {219, {0xFF}},
    {176, {0x11, 0x44}},
    {177, {0x55, 0xAA}},
    {178, {0xDD, 0x77}},
    {186, {0x36}},
    {205,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {201,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {187,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x06, 0xF6, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {200,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {188,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {204,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {185,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xF6, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
};

const std::vector<GlyphShape> kConsoleFontShapes16 = {
    {219, {0xFF}},
    {176, {0x11, 0x44}},
    {177, {0x55, 0xAA}},
    {178, {0xDD, 0x77}},
    {186, {0x36}},
    {205,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {201,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {187,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x06, 0xF6, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {200,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {188,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00}},
    {204,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
    {185,
     {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xF6, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36}},
};

// At 8 x 8 the VGA and the console fonts draw the same.
const std::vector<GlyphShape> kShapes8 = {
    {219, {0xFF}},
    {176, {0x22, 0x88}},
    {177, {0x55, 0xAA}},
    {178, {0x77, 0xDD}},
    {186, {0x36}},
    {205, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {201, {0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36}},
    {187, {0x00, 0x00, 0xFE, 0x06, 0xF6, 0x36, 0x36, 0x36}},
    {200, {0x36, 0x36, 0x37, 0x30, 0x3F, 0x00, 0x00, 0x00}},
    {188, {0x36, 0x36, 0xF6, 0x06, 0xFE, 0x00, 0x00, 0x00}},
    {204, {0x36, 0x36, 0x37, 0x30, 0x37, 0x36, 0x36, 0x36}},
    {185, {0x36, 0x36, 0xF6, 0x06, 0xF6, 0x36, 0x36, 0x36}},
};

// The rows of a written-down shape, repeated to the cell's height; blank for another code.
std::vector<std::uint8_t> ShapeRows(const std::vector<GlyphShape>& shapes, std::uint8_t code,
                                    int height) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(height), 0);
  for (const GlyphShape& shape : shapes) {
    if (shape.code != code) continue;
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = shape.rows[y % shape.rows.size()];
  }
  return rows;
}

// Where the glyphs come from: built in, or the installed console fonts through --font-dir.
enum class GlyphSource { kBuiltIn, kConsoleFonts };

std::vector<std::string> FontOptions(GlyphSource source) {
  if (source == GlyphSource::kBuiltIn) return {};
  return {"--font-dir", converter::kConsoleFontDirectory};
}

struct LayoutCase {
  const char* name;
  int rows;
  GlyphSource source;
};

class PngLayout : public converter_test::ConverterTest,
                  public ::testing::WithParamInterface<LayoutCase> {};

// Every cell of a picture with each pattern in each colour and blinking codes, against the
// written-down VGA shapes, or, with --font-dir, against the glyphs of the font file itself.
TEST_P(PngLayout, EveryGlyphKindPixelForPixel) {
  const LayoutCase& layout = GetParam();
  if (layout.source == GlyphSource::kConsoleFonts && !converter_test::FontsInstalled()) {
    GTEST_SKIP() << "console-setup-linux not installed";
  }
  const int rows = layout.rows;
  const int height = rows == 50 ? 8 : 16;
  converter_test::WriteFile(
      dir_ / "MUSTER.ZKR",
      converter_test::PictureOf(rows, [rows](int c, int r) { return SampleCode(c, r, rows); }));
  std::vector<std::string> arguments = FontOptions(layout.source);
  arguments.insert(arguments.end(), {"MUSTER.ZKR", "-o", "muster.png"});
  const converter_test::ProcessResult result = Convert(arguments);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto png = converter_test::ReadFile(dir_ / "muster.png");
  ASSERT_TRUE(png.has_value());
  const auto image = converter_test::DecodePng(*png);
  ASSERT_TRUE(image.has_value()) << "libpng cannot read it";
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 400);
  EXPECT_TRUE(image->colour_mapped);
  EXPECT_LE(image->colour_map_entries, 16);

  std::optional<converter::ConsoleFont> font;
  if (layout.source == GlyphSource::kConsoleFonts) {
    font = converter::LoadConsoleFont(std::string(converter::kConsoleFontDirectory) +
                                      "/FullGreek-VGA" + std::to_string(height) + ".psf.gz");
  }
  const std::vector<GlyphShape>& shapes = height == 8 ? kShapes8 : kVgaShapes16;
  std::map<int, int> pixels_of_pattern;
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      const int code = InCanvas(c, r, rows) ? SampleCode(c, r, rows) : 0;
      const zktest::CodeRange* range = zktest::RangeOf(code);
      const int pattern = range == nullptr ? 0 : range->pattern;
      const std::vector<std::uint8_t> glyph =
          range == nullptr ? std::vector<std::uint8_t>(static_cast<std::size_t>(height), 0)
          : font           ? FontRows(*font, range->glyph)
                           : ShapeRows(shapes, range->glyph, height);
      const std::uint32_t colour = range == nullptr ? 0 : kVga[zktest::ColourOf(*range, code) & 15];
      const int compared = CompareCell(*image, c, r, height, glyph, colour);
      ASSERT_GE(compared, 0);
      pixels_of_pattern[pattern] += compared;
    }
  }
  for (int pattern = 1; pattern <= 12; ++pattern) {
    EXPECT_GE(pixels_of_pattern[pattern], 15 * 8 * height) << "pattern " << pattern;
  }
  std::cout << "[ pixels ] compared, by pattern (0 blank):";
  for (const auto& [pattern, count] : pixels_of_pattern)
    std::cout << ' ' << pattern << ':' << count;
  std::cout << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngLayout,
    ::testing::Values(LayoutCase{"Rows25", 25, GlyphSource::kBuiltIn},
                      LayoutCase{"Rows50", 50, GlyphSource::kBuiltIn},
                      LayoutCase{"Rows25ConsoleFonts", 25, GlyphSource::kConsoleFonts},
                      LayoutCase{"Rows50ConsoleFonts", 50, GlyphSource::kConsoleFonts}),
    converter_test::CaseName());

// The shades of the 8 x 16 VGA glyphs, written down: a change that broke them would show.
using PngShades = converter_test::ConverterTest;

TEST_F(PngShades, AreTheVgaPatterns) {
  converter_test::WriteFile(dir_ / "S.ZKR", converter_test::PictureOf(25, [](int c, int r) {
                              return r == 2 && c <= 4 ? c * 20 + 15 : 0;
                            }));
  ASSERT_EQ(Convert({"S.ZKR", "-o", "s.png"}).exit_code, 0);
  const auto image = converter_test::DecodePng(*converter_test::ReadFile(dir_ / "s.png"));
  ASSERT_TRUE(image.has_value());
  const std::array<std::array<std::uint8_t, 2>, 4> rows = {
      {{0xFF, 0xFF}, {0x11, 0x44}, {0x55, 0xAA}, {0xDD, 0x77}}};
  for (int c = 1; c <= 4; ++c) {
    std::vector<std::uint8_t> glyph(16);
    for (std::size_t y = 0; y < 16; ++y) glyph[y] = rows[static_cast<std::size_t>(c - 1)][y % 2];
    EXPECT_EQ(CompareCell(*image, c, 2, 16, glyph, kVga[15]), 128) << "shade " << c;
  }
}

struct GlyphLayout {
  const char* name;
  int rows;
  GlyphSource source;
  const std::vector<GlyphShape>* shapes;
};

class PngGlyphs : public converter_test::ConverterTest,
                  public ::testing::WithParamInterface<GlyphLayout> {};

TEST_P(PngGlyphs, AreTheWrittenDownShapesOfTheTwelvePatterns) {
  const GlyphLayout& layout = GetParam();
  if (layout.source == GlyphSource::kConsoleFonts && !converter_test::FontsInstalled()) {
    GTEST_SKIP() << "console-setup-linux not installed";
  }
  const int height = layout.rows == 50 ? 8 : 16;
  // Pattern p in white in column 2p - 1 of row 2.
  converter_test::WriteFile(dir_ / "G.ZKR",
                            converter_test::PictureOf(layout.rows, [](int c, int r) {
                              return r == 2 && c % 2 == 1 && c <= 23 ? (c + 1) / 2 * 20 + 15 : 0;
                            }));
  std::vector<std::string> arguments = FontOptions(layout.source);
  arguments.insert(arguments.end(), {"G.ZKR", "-o", "g.png"});
  ASSERT_EQ(Convert(arguments).exit_code, 0);
  const auto image =
      converter_test::DecodePng(converter_test::ReadFile(dir_ / "g.png").value_or(""));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(layout.shapes->size(), 12u);
  for (std::size_t pattern = 1; pattern <= 12; ++pattern) {
    const GlyphShape& shape = (*layout.shapes)[pattern - 1];
    EXPECT_EQ(CompareCell(*image, static_cast<int>(2 * pattern - 1), 2, height,
                          ShapeRows(*layout.shapes, shape.code, height), kVga[15]),
              8 * height)
        << "pattern " << pattern << ", code " << int{shape.code};
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngGlyphs,
    ::testing::Values(GlyphLayout{"Rows25", 25, GlyphSource::kBuiltIn, &kVgaShapes16},
                      GlyphLayout{"Rows50", 50, GlyphSource::kBuiltIn, &kShapes8},
                      GlyphLayout{"Rows25ConsoleFonts", 25, GlyphSource::kConsoleFonts,
                                  &kConsoleFontShapes16},
                      GlyphLayout{"Rows50ConsoleFonts", 50, GlyphSource::kConsoleFonts, &kShapes8}),
    converter_test::CaseName());

}  // namespace
