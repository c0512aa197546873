// The decoding table of cell codes, written down for the tests from the published table rather
// than taken from the decoder: code ranges with their pattern number and glyph. The colour of a
// code is code - 20 * pattern, cut to eight bits, and blinks in its low four bits above 15.
#pragma once

#include <array>
#include <cstdint>

namespace zktest {

struct CodeRange {
  int first;
  int last;
  int pattern;
  std::uint8_t glyph;  // code page 437
  char32_t unicode;    // as a terminal shows it
};

inline constexpr std::array<CodeRange, 12> kDecodingTable = {{
    {1, 35, 1, 219, U'█'},
    {36, 55, 2, 176, U'░'},
    {56, 75, 3, 177, U'▒'},
    {76, 95, 4, 178, U'▓'},
    {96, 115, 5, 186, U'║'},
    {116, 135, 6, 205, U'═'},
    {136, 155, 7, 201, U'╔'},
    {156, 175, 8, 187, U'╗'},
    {176, 195, 9, 200, U'╚'},
    {196, 215, 10, 188, U'╝'},
    {216, 235, 11, 204, U'╠'},
    {236, 255, 12, 185, U'╣'},
}};

// The range of a non-zero code; nullptr for 0 and anything outside the table.
inline const CodeRange* RangeOf(int code) {
  for (const CodeRange& range : kDecodingTable) {
    if (code >= range.first && code <= range.last) return &range;
  }
  return nullptr;
}

// The colour of a code in its range, after the cut to eight bits.
inline int ColourOf(const CodeRange& range, int code) {
  return (code - 20 * range.pattern) & 0xFF;
}

}  // namespace zktest
