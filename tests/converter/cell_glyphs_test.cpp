// The glyphs a picture can hold: the built-in VGA glyphs of both heights (the canvas's, and all
// of code page 437 for art from elsewhere), and the choice of a console font's: every pattern
// glyph must be the font's own drawing of its character, not a stand-in; the dark shade alone
// may be drawn from the VGA's pattern; and the font package's fonts are tried in a fixed order.
#include "converter/glyphs/cell_glyphs.h"

#include <gtest/gtest.h>

#include "tests/converter/converter_fixture.h"
#include "tests/converter/font_builder.h"

namespace {

using converter::CellGlyphs;
using converter::ConsoleFont;
using converter::FontError;
using converter_test::PatternGlyphs;
using converter_test::Psf1;
using converter_test::Psf2;
using converter_test::TestGlyph;

constexpr std::uint8_t kDarkShade = 178;
constexpr std::uint8_t kDoubleCorner = 201;  // ╔

CellGlyphs GlyphsOf(const std::vector<TestGlyph>& glyphs, int height) {
  return CellGlyphs::FromFont(ConsoleFont::Parse(Psf2(glyphs, height), "f"), "f");
}

std::string FailureOf(const std::vector<TestGlyph>& glyphs, int height) {
  try {
    GlyphsOf(glyphs, height);
  } catch (const FontError& error) {
    return error.what();
  }
  return "";
}

TEST(CellGlyphs, TakesEachPatternGlyphOfTheFont) {
  const CellGlyphs glyphs = GlyphsOf(PatternGlyphs(16), 16);
  EXPECT_EQ(glyphs.Height(), 16);
  EXPECT_FALSE(glyphs.DarkShadeDrawn());
  for (std::size_t pattern = 1; pattern < picture::PatternTable.size(); ++pattern) {
    const std::uint8_t code = picture::PatternTable[pattern];
    ASSERT_TRUE(glyphs.Holds(code));
    for (int y = 0; y < 16; ++y) EXPECT_EQ(glyphs.Row(code, y), pattern) << int{code} << "/" << y;
  }
  EXPECT_TRUE(glyphs.Holds(' '));
  EXPECT_EQ(glyphs.Row(' ', 3), 0);
  EXPECT_FALSE(glyphs.Holds('A'));
  EXPECT_EQ(glyphs.Row('A', 3), 0);
}

// The VGA starts its dark shade with 0xDD at 8 x 16 and with 0x77 at 8 x 8.
TEST(CellGlyphs, DarkShadeMissingIsDrawnFromTheVgaPatternOfItsHeight) {
  for (const int height : {8, 16}) {
    std::vector<TestGlyph> glyphs = PatternGlyphs(height);
    glyphs[4].characters = {U'\u25A1'};  // the dark shade's glyph now shows something else
    const CellGlyphs cells = GlyphsOf(glyphs, height);
    EXPECT_TRUE(cells.DarkShadeDrawn());
    const std::uint8_t first = height == 16 ? 0xDD : 0x77;
    const std::uint8_t second = height == 16 ? 0x77 : 0xDD;
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(cells.Row(kDarkShade, y), y % 2 == 0 ? first : second) << height << "/" << y;
    }
  }
  std::vector<TestGlyph> glyphs = PatternGlyphs(14);
  glyphs[4].characters = {U'\u25A1'};
  EXPECT_EQ(FailureOf(glyphs, 14), "f: no glyph of its own for ▓ (U+2593)")
      << "no VGA pattern of that height to draw it from";
}

// The built-in glyphs hold the blank and the twelve patterns at both heights and nothing else;
// their shapes are checked pixel for pixel in the PNG tests.
TEST(CellGlyphs, BuiltInVgaGlyphsOfBothHeights) {
  for (const int height : {16, 8}) {
    const CellGlyphs glyphs = CellGlyphs::Vga(height);
    EXPECT_EQ(glyphs.Height(), height);
    EXPECT_EQ(glyphs.FontPath(), "");
    EXPECT_FALSE(glyphs.DarkShadeDrawn());
    int held = 0;
    for (int code = 0; code < 256; ++code) held += glyphs.Holds(static_cast<std::uint8_t>(code));
    EXPECT_EQ(held, 13);
    for (std::size_t pattern = 1; pattern < picture::PatternTable.size(); ++pattern) {
      const std::uint8_t code = picture::PatternTable[pattern];
      ASSERT_TRUE(glyphs.Holds(code)) << int{code};
      int lit_rows = 0;
      for (int y = 0; y < height; ++y) lit_rows += glyphs.Row(code, y) != 0;
      EXPECT_GT(lit_rows, 0) << int{code} << " drawn at " << height;
    }
    for (int y = 0; y < height; ++y) EXPECT_EQ(glyphs.Row(' ', y), 0);
    EXPECT_EQ(glyphs.Row(kDoubleCorner, height), 0) << "no row below the cell";
  }
  EXPECT_THROW(CellGlyphs::Vga(14), FontError);
  EXPECT_THROW(CellGlyphs::Vga(32), FontError);
}

// The whole built-in set, for ANSI art from elsewhere: every glyph of code page 437, the
// canvas's among them as they are, each at its own code (a letter and a half block are checked
// row for row: a table shifted by one code, or the other height's, would fail them).
TEST(CellGlyphs, BuiltInVgaGlyphsOfAllOfCodePage437) {
  struct Known {
    int height;
    std::uint8_t code;
    std::vector<std::uint8_t> rows;
  };
  const std::vector<Known> known = {
      {16, 'A', {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {16, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {8, 'A', {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0}},
      {8, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const int height : {16, 8}) {
    const CellGlyphs whole = CellGlyphs::Vga(height, true);
    const CellGlyphs canvas = CellGlyphs::Vga(height);
    EXPECT_EQ(whole.Height(), height);
    for (int code = 0; code < 256; ++code) {
      const auto cp437 = static_cast<std::uint8_t>(code);
      ASSERT_TRUE(whole.Holds(cp437)) << code;
      if (!canvas.Holds(cp437)) continue;
      for (int y = 0; y < height; ++y) ASSERT_EQ(whole.Row(cp437, y), canvas.Row(cp437, y));
    }
    for (const int blank : {0, 32, 255}) {
      for (int y = 0; y < height; ++y)
        EXPECT_EQ(whole.Row(static_cast<std::uint8_t>(blank), y), 0) << blank;
    }
  }
  for (const Known& glyph : known) {
    const CellGlyphs whole = CellGlyphs::Vga(glyph.height, true);
    for (int y = 0; y < glyph.height; ++y) {
      EXPECT_EQ(whole.Row(glyph.code, y), glyph.rows[static_cast<std::size_t>(y)])
          << int{glyph.code} << " at 8 x " << glyph.height << ", row " << y;
    }
  }
}

// A font's whole set takes its own glyphs, and the VGA's where it has none.
TEST(CellGlyphs, WholeFontTakesTheVgaGlyphsItLacks) {
  std::vector<TestGlyph> glyphs = PatternGlyphs(16);
  glyphs.push_back({std::vector<std::uint8_t>(16, 0x5A), {U'B'}, {}});
  const ConsoleFont font = ConsoleFont::Parse(Psf2(glyphs, 16), "f");
  const CellGlyphs whole = CellGlyphs::WithWholeFont(CellGlyphs::FromFont(font, "f"), font);
  const CellGlyphs vga = CellGlyphs::Vga(16, true);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(whole.Row('B', y), 0x5A) << "the font's own";
    EXPECT_EQ(whole.Row('A', y), vga.Row('A', y)) << "the VGA's";
    EXPECT_EQ(whole.Row(kDoubleCorner, y), 7) << "the font's pattern";
  }
}

TEST(CellGlyphs, SingleLineStandInForADoubleLineIsRefused) {
  std::vector<TestGlyph> glyphs = PatternGlyphs(16);
  glyphs[7].characters = {U'\u250C', U'\u2554'};  // ┌ drawn for ╔ as well
  EXPECT_EQ(FailureOf(glyphs, 16), "f: no glyph of its own for ╔ (U+2554)");
  glyphs[7].characters = {U'\u2554', U'\u2557'};  // one glyph for two corners
  EXPECT_EQ(FailureOf(glyphs, 16), "f: no glyph of its own for ╔ (U+2554)");
}

TEST(CellGlyphs, MissingPatternGlyphOrWrongWidthIsRefused) {
  std::vector<TestGlyph> glyphs = PatternGlyphs(16);
  glyphs[1].characters = {U'X'};
  EXPECT_EQ(FailureOf(glyphs, 16), "f: no glyph of its own for █ (U+2588)");
  std::string wide = Psf2(PatternGlyphs(16), 16);
  wide[28] = 9;
  wide[20] = 32;  // 2 bytes a row
  EXPECT_THROW(CellGlyphs::FromFont(ConsoleFont::Parse(wide, "f"), "f"), FontError);
}

TEST(CellGlyphs, AnotherCharacterListedBesideItsOwnIsFine) {
  std::vector<TestGlyph> glyphs = PatternGlyphs(16);
  glyphs[7].characters = {U'\u2554', U'\u2016'};  // outside the box drawing range
  EXPECT_TRUE(GlyphsOf(glyphs, 16).Holds(kDoubleCorner));
}

class FontDirectory : public converter_test::ConverterTest {
 protected:
  void Write(const std::string& name, const std::vector<TestGlyph>& glyphs, int height) {
    ASSERT_TRUE(converter_test::WriteGzip(dir_ / name, Psf1(glyphs, height, true)));
  }
  std::string Found(int height) {
    return converter::FindCellGlyphs(dir_.string(), height).FontPath();
  }
  // A font whose double lines are single-line stand-ins.
  static std::vector<TestGlyph> StandIns(int height) {
    std::vector<TestGlyph> glyphs = PatternGlyphs(height);
    glyphs[5].characters = {U'\u2502', U'\u2551'};
    return glyphs;
  }
};

TEST_F(FontDirectory, PrefersTheFullFamiliesThenTakesTheFirstThatServes) {
  Write("Lat15-VGA16.psf.gz", StandIns(16), 16);
  Write("Aaa-VGA16.psf.gz", StandIns(16), 16);
  Write("Zzz-VGA16.psf.gz", PatternGlyphs(16), 16);
  EXPECT_EQ(Found(16), (dir_ / "Zzz-VGA16.psf.gz").string());
  Write("FullCyrSlav-VGA16.psf.gz", PatternGlyphs(16), 16);
  EXPECT_EQ(Found(16), (dir_ / "FullCyrSlav-VGA16.psf.gz").string());
  Write("FullGreek-VGA16.psf.gz", PatternGlyphs(16), 16);
  Write("FullGreek-VGA8.psf.gz", PatternGlyphs(8), 8);
  EXPECT_EQ(Found(16), (dir_ / "FullGreek-VGA16.psf.gz").string());
  EXPECT_EQ(Found(8), (dir_ / "FullGreek-VGA8.psf.gz").string());
}

TEST_F(FontDirectory, NoFontThatServesNamesTheLastReason) {
  const std::string expected_start = "no VGA console font of 8 x 16 pixels in " + dir_.string();
  try {
    Found(16);
    FAIL() << "no error in an empty directory";
  } catch (const FontError& error) {
    EXPECT_EQ(std::string(error.what()), expected_start);
  }
  Write("Lat15-VGA16.psf.gz", StandIns(16), 16);
  try {
    Found(16);
    FAIL() << "no error with stand-ins only";
  } catch (const FontError& error) {
    EXPECT_EQ(std::string(error.what()), expected_start + "; " +
                                             (dir_ / "Lat15-VGA16.psf.gz").string() +
                                             ": no glyph of its own for ║ (U+2551)");
  }
  EXPECT_THROW(converter::FindCellGlyphs((dir_ / "missing").string(), 16), FontError);
}

// The font package as installed: which fonts serve, and that the common ones would not.
TEST(InstalledFonts, FullGreekServesBothHeightsWithItsOwnDarkShade) {
  if (!converter_test::FontsInstalled()) GTEST_SKIP() << "console-setup-linux not installed";
  for (const int height : {16, 8}) {
    const CellGlyphs glyphs = converter::FindCellGlyphs(converter::kConsoleFontDirectory, height);
    EXPECT_EQ(glyphs.FontPath(), std::string(converter::kConsoleFontDirectory) + "/FullGreek-VGA" +
                                     std::to_string(height) + ".psf.gz");
    EXPECT_FALSE(glyphs.DarkShadeDrawn());
    EXPECT_EQ(glyphs.Height(), height);
  }
  for (const char* name : {"Uni2-VGA16.psf.gz", "Lat15-VGA16.psf.gz", "Uni2-VGA8.psf.gz"}) {
    const std::string path = std::string(converter::kConsoleFontDirectory) + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    EXPECT_THROW(CellGlyphs::FromFont(converter::LoadConsoleFont(path), path), FontError)
        << name << " draws the double lines with its single-line glyphs";
  }
}

}  // namespace
