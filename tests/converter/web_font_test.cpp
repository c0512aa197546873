// The web font of the HTML page, read back as a font reader would: its tables and checksums,
// the character map, and outlines that cover exactly the glyphs' lit pixels.
#include "converter/formats/web_font.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "console/cp437.h"
#include "tests/converter/font_builder.h"

namespace {

using converter::CellGlyphs;

std::uint32_t Big(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

int Signed16(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(Big(bytes, at, 2)));
}

std::uint32_t Sum(const std::string& bytes, std::size_t at, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < (length + 3) / 4 * 4; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      word = word << 8 |
             (i + b < length ? static_cast<std::uint8_t>(bytes[at + i + b]) : std::uint32_t{0});
    }
    sum += word;
  }
  return sum;
}

struct Font {
  std::map<std::string, std::pair<std::size_t, std::size_t>> tables;  // offset, length
  std::string bytes;
  std::size_t Table(const std::string& tag) const { return tables.at(tag).first; }
};

Font Read(const std::string& bytes) {
  Font font;
  font.bytes = bytes;
  const std::size_t count = Big(bytes, 4, 2);
  std::string previous;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = 12 + i * 16;
    const std::string tag = bytes.substr(record, 4);
    EXPECT_LT(previous, tag) << "tables sorted by tag";
    previous = tag;
    const std::size_t offset = Big(bytes, record + 8, 4);
    const std::size_t length = Big(bytes, record + 12, 4);
    EXPECT_EQ(offset % 4, 0u) << tag;
    EXPECT_LE(offset + length, bytes.size()) << tag;
    if (tag != "head") {
      EXPECT_EQ(Sum(bytes, offset, length), Big(bytes, record + 4, 4)) << tag;
    }
    font.tables[tag] = {offset, length};
  }
  return font;
}

// The glyph of a character through the format 4 map.
int GlyphOf(const Font& font, char32_t ch) {
  const std::size_t cmap = font.Table("cmap");
  EXPECT_EQ(Big(font.bytes, cmap + 4, 2), 3u) << "Windows platform";
  EXPECT_EQ(Big(font.bytes, cmap + 6, 2), 1u) << "Unicode BMP";
  const std::size_t table = cmap + Big(font.bytes, cmap + 8, 4);
  EXPECT_EQ(Big(font.bytes, table, 2), 4u);
  const std::size_t segments = Big(font.bytes, table + 6, 2) / 2;
  const std::size_t ends = table + 14;
  const std::size_t starts = ends + segments * 2 + 2;
  const std::size_t deltas = starts + segments * 2;
  for (std::size_t s = 0; s < segments; ++s) {
    if (ch > Big(font.bytes, ends + s * 2, 2)) continue;
    if (ch < Big(font.bytes, starts + s * 2, 2)) return 0;
    return static_cast<int>((ch + Big(font.bytes, deltas + s * 2, 2)) & 0xFFFF);
  }
  return 0;
}

// The pixels the outline of a glyph covers, as rows of 8 bits; every contour must be an
// axis-parallel rectangle on the pixel grid, drawn clockwise.
std::vector<std::uint8_t> Covered(const Font& font, int glyph, int height) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(height), 0);
  const std::size_t loca = font.Table("loca");
  const std::size_t start = Big(font.bytes, loca + static_cast<std::size_t>(glyph) * 4, 4);
  const std::size_t end = Big(font.bytes, loca + static_cast<std::size_t>(glyph + 1) * 4, 4);
  if (start == end) return rows;
  const std::size_t at = font.Table("glyf") + start;
  const int contours = Signed16(font.bytes, at);
  const std::size_t points = static_cast<std::size_t>(contours) * 4;
  std::size_t cursor = at + 10;
  for (int k = 0; k < contours; ++k) {
    EXPECT_EQ(Big(font.bytes, cursor, 2), static_cast<std::uint32_t>(k * 4 + 3));
    cursor += 2;
  }
  cursor += 2 + Big(font.bytes, cursor, 2);  // instructions
  for (std::size_t p = 0; p < points; ++p) EXPECT_EQ(font.bytes[cursor + p], '\x01');
  cursor += points;
  std::vector<int> xs;
  std::vector<int> ys;
  int x = 0;
  int y = 0;
  for (std::size_t p = 0; p < points; ++p) xs.push_back(x += Signed16(font.bytes, cursor + p * 2));
  cursor += points * 2;
  for (std::size_t p = 0; p < points; ++p) ys.push_back(y += Signed16(font.bytes, cursor + p * 2));
  const int ascender = Signed16(font.bytes, font.Table("hhea") + 4);
  for (std::size_t k = 0; k < static_cast<std::size_t>(contours); ++k) {
    const std::size_t p = k * 4;
    EXPECT_TRUE(xs[p] == xs[p + 3] && xs[p + 1] == xs[p + 2] && ys[p] == ys[p + 1] &&
                ys[p + 2] == ys[p + 3] && xs[p] < xs[p + 1] && ys[p] > ys[p + 2])
        << "contour " << k << " is a clockwise rectangle";
    for (int py = (ascender - ys[p]) / 64; py < (ascender - ys[p + 2]) / 64; ++py) {
      for (int px = xs[p] / 64; px < xs[p + 1] / 64; ++px) {
        auto& row = rows.at(static_cast<std::size_t>(py));
        EXPECT_EQ(row & (0x80 >> px), 0) << "rectangles overlap";
        row = static_cast<std::uint8_t>(row | (0x80 >> px));
      }
    }
  }
  return rows;
}

TEST(WebFont, TablesChecksumsMapAndOutlinesMatchTheGlyphs) {
  // Glyphs with holes, steps and single pixels, so that the rectangles must be cut well.
  std::vector<converter_test::TestGlyph> glyphs = converter_test::PatternGlyphs(16);
  glyphs[1].rows = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF,
                    0x18, 0x3C, 0x7E, 0xFF, 0x7E, 0x3C, 0x18, 0x01};
  glyphs[7].rows = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30,
                    0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
  const CellGlyphs cells = CellGlyphs::FromFont(
      converter::ConsoleFont::Parse(converter_test::Psf2(glyphs, 16), "f"), "f");
  const std::set<std::uint8_t> codes = {' ', 219, 176, 201, 185, 'A'};
  const Font font = Read(converter::TrueTypeFont(cells, codes, "Test Font"));

  for (const char* tag :
       {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
    EXPECT_TRUE(font.tables.contains(tag)) << tag;
  }
  EXPECT_EQ(Sum(font.bytes, 0, font.bytes.size()), 0xB1B0AFBAu) << "checksum adjustment";
  const std::size_t head = font.Table("head");
  EXPECT_EQ(Big(font.bytes, head + 12, 4), 0x5F0F3CF5u);
  EXPECT_EQ(Big(font.bytes, head + 18, 2), 16u * 64) << "units per em: 64 per pixel";
  EXPECT_EQ(Big(font.bytes, font.Table("maxp") + 4, 2), 6u) << ".notdef and five glyphs";
  const int ascender = Signed16(font.bytes, font.Table("hhea") + 4);
  const int descender = Signed16(font.bytes, font.Table("hhea") + 6);
  EXPECT_EQ(ascender - descender, 16 * 64) << "the line is the cell";

  EXPECT_EQ(GlyphOf(font, U'A'), 0) << "a code the glyphs do not hold is left out";
  for (const std::uint8_t code : codes) {
    if (code == 'A') continue;
    const int glyph = GlyphOf(font, console::Cp437ToUnicode(code));
    ASSERT_GT(glyph, 0) << int{code};
    EXPECT_EQ(Big(font.bytes, font.Table("hmtx") + static_cast<std::size_t>(glyph) * 4, 2), 8u * 64)
        << "advance of one cell";
    const std::vector<std::uint8_t> covered = Covered(font, glyph, 16);
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(covered[static_cast<std::size_t>(y)], cells.Row(code, y)) << int{code} << "/" << y;
    }
  }
}

TEST(Base64, KnownValues) {
  EXPECT_EQ(converter::Base64(""), "");
  EXPECT_EQ(converter::Base64("f"), "Zg==");
  EXPECT_EQ(converter::Base64("fo"), "Zm8=");
  EXPECT_EQ(converter::Base64("foo"), "Zm9v");
  EXPECT_EQ(converter::Base64("foob"), "Zm9vYg==");
  EXPECT_EQ(converter::Base64("fooba"), "Zm9vYmE=");
  EXPECT_EQ(converter::Base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(converter::Base64(std::string_view("\xFF\xFE\x00", 3)), "//4A");
}

}  // namespace
