// The 16 PC colours: their VGA values, and the entries nearest to them among the 256 colours of
// the xterm palette and the 16 ANSI colours. The renderer sends colours by these; the converter
// writes them into its pictures and pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/palette256.h"

namespace console {

// The VGA palette: 0xRRGGBB of the 16 PC colours.
inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// 0xRRGGBB of a PC colour (its low four bits).
constexpr std::uint32_t VgaColour(int colour) {
  return kVgaPalette[static_cast<std::size_t>(colour & 15)];
}

// The ANSI colour number (0-7) of a PC colour's base colour (its low three bits): PC 1 is blue,
// ANSI 1 red.
constexpr int AnsiColourOfPc(int colour) {
  constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOfPc[static_cast<std::size_t>(colour & 7)];
}

// The PC colour (0-7) of an ANSI colour number's base colour (its low three bits): the same
// exchange of red and blue, which undoes itself.
constexpr int PcColourOfAnsi(int ansi) {
  return AnsiColourOfPc(ansi);
}

// The nearest entry (16-255) of the 256-colour palette to each PC colour, worked out by the
// compiler.
inline constexpr std::array<int, 16> kPalette256OfPc = [] {
  std::array<int, 16> indices{};
  for (std::size_t pc = 0; pc < indices.size(); ++pc) {
    indices[pc] = NearestPalette256(kVgaPalette[pc]);
  }
  return indices;
}();

// The nearest entry of the 256-colour palette to a PC colour (its low four bits).
constexpr int Palette256OfPc(int colour) {
  return kPalette256OfPc[static_cast<std::size_t>(colour & 15)];
}

}  // namespace console
