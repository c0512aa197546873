#include "converter/matching/cell_match.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/matching/colour_error.h"

namespace converter {
namespace {

constexpr std::size_t kLooks = 256 * 16 * 16 * 2;

std::size_t IndexOf(const CellLook& look) {
  return ((static_cast<std::size_t>(look.glyph) * 16 + (look.foreground & 15U)) * 16 +
          (look.background & 15U)) *
             2 +
         (look.blinks ? 1U : 0U);
}

}  // namespace

CellMatcher::CellMatcher(const CellGlyphs& canvas_glyphs,
                         std::function<const CellGlyphs&()> source_glyphs)
    : canvas_glyphs_(canvas_glyphs),
      source_glyphs_(std::move(source_glyphs)),
      pixels_per_phase_(kCellWidth * canvas_glyphs.Height()) {}

void CellMatcher::MakeCandidates() {
  std::vector<std::vector<std::uint8_t>> seen;
  for (const picture::CellCode code : CodesPenFirst()) {
    std::vector<std::uint8_t> pixels = Drawing(canvas_glyphs_, LookOf(CanvasCellOf(code)));
    if (std::find(seen.begin(), seen.end(), pixels) != seen.end()) continue;
    seen.push_back(pixels);
    candidates_.push_back(Candidate{code, std::move(pixels)});
  }
  remembered_.resize(kLooks);
  known_.resize(kLooks, false);
}

std::vector<std::uint8_t> CellMatcher::Drawing(const CellGlyphs& glyphs,
                                               const CellLook& look) const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(2 * pixels_per_phase_));
  DrawCell(glyphs, look, BlinkPhase::kVisible, pixels.data(), kCellWidth);
  DrawCell(glyphs, look, BlinkPhase::kHidden,
           pixels.data() + static_cast<std::size_t>(pixels_per_phase_), kCellWidth);
  return pixels;
}

CellMatcher::Match CellMatcher::Nearest(const CellLook& look) {
  if (look.background == 0) {
    const std::optional<picture::CellCode> exact = CodeOfCanvasCell(
        console::Cell{look.glyph, console::AttributeOf(look.foreground, 0, look.blinks)});
    if (exact) return Match{*exact, true, 0};
  }
  if (candidates_.empty()) MakeCandidates();
  const std::size_t index = IndexOf(look);
  if (known_[index]) return remembered_[index];
  Match match;
  const std::vector<std::uint8_t> source = Drawing(source_glyphs_(), look);
  const auto& errors = VgaColourErrors();
  float best = std::numeric_limits<float>::max();
  for (const Candidate& candidate : candidates_) {
    float error = 0;
    for (std::size_t at = 0; at < source.size() && error < best; ++at) {
      error += errors[source[at]][candidate.pixels[at]];
    }
    if (error < best) {
      best = error;
      match.code = candidate.code;
    }
  }
  match.error = best / static_cast<float>(source.size());
  known_[index] = true;
  remembered_[index] = match;
  return match;
}

CellMatcher::Match CellMatcher::NearestToPixels(std::span<const Oklab> pixels) {
  if (candidates_.empty()) MakeCandidates();
  std::array<Oklab, 16> vga{};
  for (int colour = 0; colour < 16; ++colour) {
    vga[static_cast<std::size_t>(colour)] = OklabOf(console::VgaColour(colour));
  }
  Match match;
  float best = std::numeric_limits<float>::max();
  for (const Candidate& candidate : candidates_) {
    float error = 0;
    for (std::size_t at = 0; at < pixels.size() && error < best; ++at) {
      error += ColourError(pixels[at], vga[candidate.pixels[at]]);
    }
    if (error < best) {
      best = error;
      match.code = candidate.code;
    }
  }
  match.exact = best == 0;
  match.error = best / static_cast<float>(pixels.size());
  return match;
}

}  // namespace converter
