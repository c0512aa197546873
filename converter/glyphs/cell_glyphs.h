// The glyphs a picture's canvas can hold (the blank and the twelve pattern glyphs), 8 pixels
// wide and as high as a cell of the layout: the VGA's own, built in, or those of a console font;
// for ANSI art from elsewhere, every glyph of code page 437.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "converter/glyphs/console_font.h"

namespace converter {

// The width of a cell and of its glyph in pixels: the bits of one glyph row.
inline constexpr int kCellWidth = 8;

// The width of a cell in the VGA's 9-dot text mode: the line glyphs C0-DF draw their eighth
// column again in the ninth, so that frames and blocks join up; every other glyph leaves it in
// the background.
inline constexpr int kNineDotCellWidth = 9;

// Where Debian's console fonts lie.
inline constexpr const char* kConsoleFontDirectory = "/usr/share/consolefonts";

class CellGlyphs {
 public:
  int Height() const { return height_; }
  // Row y of a code page 437 glyph as 8 bits, the leftmost pixel in the high bit; 0 for a glyph
  // the set does not hold.
  std::uint8_t Row(std::uint8_t code, int y) const;
  bool Holds(std::uint8_t code) const { return held_[code]; }
  // The font file they come from; empty for the built-in glyphs.
  const std::string& FontPath() const { return font_path_; }
  // True when the font lacks the dark shade and it was drawn from the VGA's pattern instead.
  bool DarkShadeDrawn() const { return dark_shade_drawn_; }

  // The glyphs of one font for cells of the font's own height. Throws FontError when the font is
  // not 8 pixels wide, or when a pattern glyph is missing or only stands in for its character,
  // as fonts without double-line frames draw them with the single-line glyphs.
  static CellGlyphs FromFont(const ConsoleFont& font, const std::string& path);
  // The VGA's own glyphs for cells of `height` pixels (16 for 25 rows, 8 for 50 rows), built in:
  // the canvas's, or with `whole` all 256 of code page 437. Throws FontError for another height.
  static CellGlyphs Vga(int height, bool whole = false);

  // The canvas glyphs with every other code page 437 glyph that the font has added, as the font
  // draws it (a stand-in glyph included), and those the font lacks as the VGA draws them: for
  // drawing ANSI art from elsewhere.
  static CellGlyphs WithWholeFont(const CellGlyphs& canvas_glyphs, const ConsoleFont& font);

 private:
  void Set(std::uint8_t code, int y, std::uint8_t bits);
  // The VGA's glyph of the code at the set's height (8 or 16).
  void SetVga(std::uint8_t code);

  int height_ = 0;
  std::array<bool, 256> held_{};
  std::array<std::uint8_t, 256 * 16> rows_{};
  std::string font_path_;
  bool dark_shade_drawn_ = false;
};

// Row y of a glyph in a cell `width` pixels wide (8, or kNineDotCellWidth), the leftmost pixel in
// bit width - 1.
std::uint16_t CellRow(const CellGlyphs& glyphs, std::uint8_t code, int y, int width);

// The glyphs for cells of `height` pixels (16 for 25 rows, 8 for 50 rows) from the first font of
// `directory` that holds them all: FullGreek-VGA<height>, then FullCyrSlav-VGA<height>, then the
// other *-VGA<height> fonts in the order of their names. Throws FontError when none does (the
// message names the font package when `directory` is where that package puts its fonts).
CellGlyphs FindCellGlyphs(const std::string& directory, int height);

}  // namespace converter
