#include "converter/matching/foreign_art.h"

#include <limits>

#include "converter/matching/colour_error.h"

namespace converter {

std::uint8_t NearestVgaColour(std::uint32_t rgb) {
  for (int colour = 0; colour < 16; ++colour) {
    if (console::VgaColour(colour) == rgb) return static_cast<std::uint8_t>(colour);
  }
  const Oklab wanted = OklabOf(rgb);
  std::uint8_t best = 0;
  float best_error = std::numeric_limits<float>::max();
  for (int colour = 0; colour < 16; ++colour) {
    const float error = ColourError(wanted, OklabOf(console::VgaColour(colour)));
    if (error < best_error) {
      best_error = error;
      best = static_cast<std::uint8_t>(colour);
    }
  }
  return best;
}

CellLook VgaLookOf(const ForeignArt& art, const ForeignCell& cell) {
  const auto colour = [&](bool is_rgb, std::uint32_t rgb, std::uint8_t entry) {
    if (is_rgb) return NearestVgaColour(rgb);
    const std::uint32_t own = art.palette[entry & 15U];
    return own == console::VgaColour(entry) ? static_cast<std::uint8_t>(entry & 15U)
                                            : NearestVgaColour(own);
  };
  return CellLook{static_cast<std::uint8_t>(cell.glyph & 0xFF),
                  colour(cell.foreground_is_rgb, cell.foreground_rgb, cell.foreground),
                  colour(cell.background_is_rgb, cell.background_rgb, cell.background),
                  cell.blinks};
}

bool DrawsOnlyBlack(const ForeignArt& art, const ForeignCell& cell) {
  const CellLook look = VgaLookOf(art, cell);
  if (look.background != 0) return false;
  if (look.foreground == 0) return true;
  if (!art.font) return cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255;
  for (int y = 0; y < art.font->height; ++y) {
    if (art.font->Row(cell.glyph, y) != 0) return false;
  }
  return true;
}

}  // namespace converter
