#include "converter/matching/foreign_match.h"

#include <utility>

namespace converter {
namespace {

std::uint32_t ColourOf(const ForeignArt& art, bool is_rgb, std::uint32_t rgb, std::uint8_t entry) {
  return is_rgb ? rgb : art.palette[entry & 15U];
}

}  // namespace

ForeignCellMatcher::ForeignCellMatcher(const ForeignArt& art, CellMatcher& matcher,
                                       std::function<const CellGlyphs&()> source_glyphs,
                                       int cell_height)
    : art_(art),
      matcher_(matcher),
      source_glyphs_(std::move(source_glyphs)),
      cell_height_(cell_height),
      vga_drawn_(art.VgaDrawn()) {}

std::vector<Oklab> ForeignCellMatcher::PixelsOf(const ForeignCell& cell) {
  const auto per_phase = static_cast<std::size_t>(kCellWidth * cell_height_);
  std::vector<Oklab> pixels(2 * per_phase);
  const Oklab foreground =
      OklabOf(ColourOf(art_, cell.foreground_is_rgb, cell.foreground_rgb, cell.foreground));
  const Oklab background =
      OklabOf(ColourOf(art_, cell.background_is_rgb, cell.background_rgb, cell.background));
  for (int y = 0; y < cell_height_; ++y) {
    const std::uint8_t bits =
        art_.font ? art_.font->Row(cell.glyph, y * art_.font->height / cell_height_)
                  : source_glyphs_().Row(static_cast<std::uint8_t>(cell.glyph & 0xFF), y);
    for (int x = 0; x < kCellWidth; ++x) {
      const auto at = static_cast<std::size_t>(y * kCellWidth + x);
      const bool lit = (bits & (0x80 >> x)) != 0;
      pixels[at] = lit ? foreground : background;
      pixels[per_phase + at] = lit && !cell.blinks ? foreground : background;
    }
  }
  return pixels;
}

CellMatcher::Match ForeignCellMatcher::Nearest(const ForeignCell& cell) {
  if (vga_drawn_) return matcher_.Nearest(VgaLookOf(art_, cell));
  const std::uint64_t key = static_cast<std::uint64_t>(cell.glyph & 0x1FFU) << 50 |
                            static_cast<std::uint64_t>(ColourOf(
                                art_, cell.foreground_is_rgb, cell.foreground_rgb, cell.foreground))
                                << 26 |
                            static_cast<std::uint64_t>(ColourOf(
                                art_, cell.background_is_rgb, cell.background_rgb, cell.background))
                                << 2 |
                            (cell.blinks ? 1U : 0U);
  if (const auto found = remembered_.find(key); found != remembered_.end()) return found->second;
  const std::vector<Oklab> pixels = PixelsOf(cell);
  const CellMatcher::Match match = matcher_.NearestToPixels(pixels);
  remembered_.emplace(key, match);
  return match;
}

}  // namespace converter
