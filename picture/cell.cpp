// The cell code: pen to code, and code back to glyph, pattern number and colour.
#include "picture/cell.h"

#include <array>
#include <utility>

namespace picture {

namespace {

// The glyph chain of the decoder, from the highest threshold down: a code below a threshold
// takes that row's glyph, and each later row overrides the ones before.
constexpr std::pair<int, std::uint8_t> kGlyphThresholds[] = {
    {236, 204}, {216, 188}, {196, 200}, {176, 187}, {156, 201}, {136, 205},
    {116, 186}, {96, 178},  {76, 177},  {56, 176},  {36, 219},
};

constexpr std::uint8_t kBlankGlyph = 32;
constexpr std::uint8_t kFirstGlyph = 185;

// The glyph of a code by the threshold chain; the blank for the empty code.
constexpr std::uint8_t GlyphOfCode(CellCode code) {
  std::uint8_t glyph = kFirstGlyph;
  for (const auto& [threshold, row_glyph] : kGlyphThresholds) {
    if (code < threshold) glyph = row_glyph;
  }
  if (code == 0) glyph = kBlankGlyph;
  return glyph;
}

constexpr std::uint8_t PatternOf(std::uint8_t glyph) {
  for (std::size_t pattern = 1; pattern < PatternTable.size(); ++pattern) {
    if (PatternTable[pattern] == glyph) return static_cast<std::uint8_t>(pattern);
  }
  return 0;
}

// Every code decoded, worked out by the compiler: a picture's cells are looked up, not decoded.
// kDecodedCells below is its one copy in the program.
constexpr std::array<DecodedCell, 256> kDecoded = [] {
  std::array<DecodedCell, 256> cells{};
  for (std::size_t code = 0; code < cells.size(); ++code) {
    DecodedCell& cell = cells[code];
    cell.glyph = GlyphOfCode(static_cast<CellCode>(code));
    cell.pattern = PatternOf(cell.glyph);
    const int colour = static_cast<int>(code) - 20 * static_cast<int>(cell.pattern);
    cell.colour = static_cast<std::uint8_t>(colour & 0xFF);
  }
  return cells;
}();

}  // namespace

std::uint8_t PatternOfGlyph(std::uint8_t glyph) {
  return PatternOf(glyph);
}

CellCode EncodeCell(int pattern, int colour) {
  return static_cast<CellCode>((pattern * 20 + colour) & 0xFF);
}

const std::array<DecodedCell, 256> kDecodedCells = kDecoded;

DecodedCell DecodeCell(CellCode code) {
  return kDecodedCells[code];
}

}  // namespace picture
