// The cell code: encoding, the decoder over every code, and the grid byte order.
#include "picture/cell.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/decoding_table.h"

namespace picture {
namespace {

// Checks the one-byte cell code from several independent sides: a table of code ranges, a formula,
// the glyph table and a list of colour groups must agree on codes 1 to 255, while code 0 is the
// blank cell and is tested apart. Encoding is then tied to decoding by a round trip over the pens.
// The last tests fix where a cell's byte lies in the grids, column after column.
TEST(DecodeCell, EveryCodeGivesThePatternAndGlyphOfItsRange) {
  const DecodedCell blank = DecodeCell(0);
  EXPECT_EQ(blank.pattern, 0);
  EXPECT_EQ(blank.glyph, 32);
  for (int code = 1; code <= 255; ++code) {
    const auto ranges = std::count_if(
        zktest::kDecodingTable.begin(), zktest::kDecodingTable.end(),
        [&](const zktest::CodeRange& r) { return r.first <= code && code <= r.last; });
    ASSERT_EQ(ranges, 1) << "code " << code;
    const zktest::CodeRange& range = *zktest::RangeOf(code);
    const DecodedCell cell = DecodeCell(static_cast<CellCode>(code));
    EXPECT_EQ(cell.pattern, range.pattern) << "code " << code;
    EXPECT_EQ(cell.glyph, range.glyph) << "code " << code;
  }
}

// The division rounds down: code 35 gives 39 / 20 = 1 and code 36 gives 40 / 20 = 2. Codes 1 to 15
// would give 0, which the maximum raises to 1.
TEST(DecodeCell, PatternIsTheLargerOfOneAndCodePlusFourByTwenty) {
  for (int code = 1; code <= 255; ++code) {
    EXPECT_EQ(DecodeCell(static_cast<CellCode>(code)).pattern, std::max(1, (code + 4) / 20))
        << "code " << code;
  }
}

// Patterns run from 1 to 12 here, so PatternTable needs an entry at index 12.
TEST(DecodeCell, GlyphIsThePatternTableEntryOfThePattern) {
  for (int code = 1; code <= 255; ++code) {
    const DecodedCell cell = DecodeCell(static_cast<CellCode>(code));
    EXPECT_EQ(cell.glyph, PatternTable[cell.pattern]) << "code " << code;
  }
}

// The colour by the groups of codes that the colour rules list; every code 1 to 255 falls into
// exactly one group.
int ExpectedColour(int code, int& groups) {
  // Stays -1 when no group takes the code, while groups counts the matches. The caller must check
  // for exactly one, since a later match would overwrite an earlier colour.
  int colour = -1;
  groups = 0;
  for (int p = 1; p <= 12; ++p) {
    // Code 107 lies in the group of p = 5 and has colour 107 - 100 = 7.
    if (code >= 20 * p + 1 && code <= 20 * p + 15) colour = code - 20 * p, ++groups;
  }
  if (code % 20 == 0 && code >= 20 && code <= 240) colour = 0, ++groups;
  if (code >= 16 && code <= 19) colour = 252 + (code - 16), ++groups;
  for (int p = 2; p <= 12; ++p) {
    // These codes lie just below a multiple of 20 and already belong to the next pattern, so the
    // colour drops below zero and wraps in a byte: 36 - 40 = -4 becomes 252.
    if (code >= 20 * p - 4 && code <= 20 * p - 1) colour = 252 + (code - (20 * p - 4)), ++groups;
  }
  // Pattern 1 holds here too, and code 1 gives 1 - 20 = -19, or 237 as a byte.
  if (code >= 1 && code <= 15) colour = 237 + (code - 1), ++groups;
  return colour;
}

TEST(DecodeCell, ColourFollowsTheColourRulesForEveryCode) {
  EXPECT_EQ(DecodeCell(0).colour, 0);
  for (int code = 1; code <= 255; ++code) {
    int groups = 0;
    const int colour = ExpectedColour(code, groups);
    ASSERT_EQ(groups, 1) << "code " << code;
    EXPECT_EQ(DecodeCell(static_cast<CellCode>(code)).colour, colour) << "code " << code;
  }
}

// The codes run from 21 to 12 * 20 + 15 = 255, so no pen overflows the byte and each can be
// recovered.
TEST(DecodeCell, GivesBackThePenOfEveryEncodedCell) {
  for (int pattern = 1; pattern <= 12; ++pattern) {
    for (int colour = 1; colour <= 15; ++colour) {
      const DecodedCell cell = DecodeCell(EncodeCell(pattern, colour));
      EXPECT_EQ(cell.pattern, pattern);
      EXPECT_EQ(cell.colour, colour);
      EXPECT_EQ(cell.glyph, PatternTable[static_cast<std::size_t>(pattern)]);
    }
  }
}

TEST(DecodeCell, EdgeCases) {
  struct Case {
    int code;
    int glyph;
    int pattern;
    int colour;
  };
  // Neighbours such as 35 and 36, or 235 and 236, stand on both sides of a pattern change, where
  // the colour jumps from 15 to 252.
  const Case cases[] = {
      {0, 32, 0, 0},      {21, 219, 1, 1},    {35, 219, 1, 15},    {241, 185, 12, 1},
      {255, 185, 12, 15}, {235, 204, 11, 15}, {236, 185, 12, 252}, {36, 176, 2, 252},
      {40, 176, 2, 0},    {20, 219, 1, 0},    {17, 219, 1, 253},   {1, 219, 1, 237},
  };
  for (const Case& c : cases) {
    const DecodedCell cell = DecodeCell(static_cast<CellCode>(c.code));
    EXPECT_EQ(cell.glyph, c.glyph) << "code " << c.code;
    EXPECT_EQ(cell.pattern, c.pattern) << "code " << c.code;
    EXPECT_EQ(cell.colour, c.colour) << "code " << c.code;
  }
}

TEST(EncodeCell, IsPatternTimesTwentyPlusColour) {
  EXPECT_EQ(EncodeCell(1, 1), 21);
  EXPECT_EQ(EncodeCell(5, 7), 107);
  EXPECT_EQ(EncodeCell(12, 15), 255);
  EXPECT_EQ(EncodeCell(0, 0), 0);
  EXPECT_EQ(EncodeCell(13, 0), 260 - 256);  // cut to a byte
}

TEST(PatternOfGlyph, InvertsThePatternTable) {
  for (const zktest::CodeRange& range : zktest::kDecodingTable) {
    EXPECT_EQ(PatternTable[static_cast<std::size_t>(range.pattern)], range.glyph);
    EXPECT_EQ(PatternOfGlyph(range.glyph), range.pattern);
  }
  // Glyphs outside the table give 0, and so does the blank, which matches the pattern of code 0.
  EXPECT_EQ(PatternOfGlyph(32), 0);
  EXPECT_EQ(PatternOfGlyph(65), 0);
  EXPECT_EQ(PatternOfGlyph(0), 0);
}

// The offset is (column - 1) * rows + (row - 1): column 80, row 25 gives 79 * 25 + 24 = 1999. The
// same cell has another offset in the other layout, as 2,1 does with 25 and 50.
TEST(PictureGrid, CellsLieColumnAfterColumn) {
  struct Case {
    int rows;
    int column;
    int row;
    std::size_t offset;
  };
  const Case cases[] = {
      {25, 1, 1, 0}, {25, 1, 25, 24}, {25, 2, 1, 25},     {25, 80, 25, 1999},
      {50, 1, 1, 0}, {50, 2, 1, 50},  {50, 80, 50, 3999}, {50, 1, 50, 49},
  };
  for (const Case& c : cases) {
    const std::size_t offset =
        c.rows == 25 ? Picture25::Offset(c.column, c.row) : Picture50::Offset(c.column, c.row);
    EXPECT_EQ(offset, c.offset) << c.rows << " rows, cell " << c.column << "," << c.row;
  }
  EXPECT_EQ(Picture25::kBytes, 2000u);
  EXPECT_EQ(Picture50::kBytes, 4000u);
  // The object is exactly its cell bytes, with no padding or further member.
  EXPECT_EQ(sizeof(Picture25), 2000u);
  EXPECT_EQ(sizeof(Picture50), 4000u);
}

TEST(PictureGrid, AtReachesTheByteOfTheCell) {
  Picture50 grid;
  grid.At(2, 1) = 7;
  grid.At(80, 50) = 9;
  EXPECT_EQ(grid.bytes[50], 7);
  EXPECT_EQ(grid.bytes[3999], 9);
  // Both cells are nonzero at this point, so a Clear() that did nothing would fail.
  grid.Clear();
  EXPECT_TRUE(std::all_of(grid.bytes.begin(), grid.bytes.end(), [](CellCode c) { return c == 0; }));
}

}  // namespace
}  // namespace picture
