#include "converter/formats/art_screens.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "converter/formats/ansi_import.h"
#include "picture/cell.h"

namespace converter {
namespace {

bool Blank(const ForeignCell& cell) {
  const bool no_glyph = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255;
  const bool black_background =
      cell.background_is_rgb ? cell.background_rgb == 0 : cell.background == 0;
  return no_glyph && black_background && !cell.blinks;
}

// The last row with anything on it but blanks on black; 0 for none.
int LastRowDrawn(const ForeignArt& art) {
  for (int row = art.Rows(); row >= 1; --row) {
    for (int column = 1; column <= art.Columns(); ++column) {
      if (!Blank(art.At(column, row))) return row;
    }
  }
  return 0;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<std::uint8_t> PictureOfArt(const ArtRead& read, const ReadRequest& request) {
  const ForeignArt& art = read.art;
  const SauceInfo& sauce = read.sauce;
  const int columns = read.columns;
  const int rows = LayoutFor(read.source_rows, request.rows);
  const int canvas_rows = rows - 2;
  // The art's row on the editor's first row, for the first screen: the canvas's first row holds
  // the art's first, or its second when the first is blank (the status line of the converter's
  // own outputs).
  const int first_top = 1 - ShiftOntoCanvas(art);
  const int first_on_canvas = first_top + 1;
  const int drawn = LastRowDrawn(art);
  const int screens = std::max(1, (drawn - first_on_canvas + canvas_rows) / canvas_rows);
  const int screen = request.screen == 0 ? 1 : request.screen;
  if (screen > screens) {
    throw std::runtime_error("no screen " + std::to_string(screen) + ": the art fills " +
                             Plural(screens, "screen", "screens") + " of " +
                             std::to_string(canvas_rows) + " rows");
  }
  const int top = first_top + (screen - 1) * canvas_rows;
  if (request.notes != nullptr) {
    ReadNotes& notes = *request.notes;
    notes.screens = screens;
    if (request.screen == 0 && screens > 1) {
      notes.lines.push_back("took the first screen of " + std::to_string(screens) + " (" +
                            std::to_string(canvas_rows) +
                            " rows each; --screen N for another, --screens for all)");
    }
    if (columns > AnsiScreen::kColumns) {
      notes.lines.push_back(std::to_string(columns) + " columns wide: took the first " +
                            std::to_string(AnsiScreen::kColumns));
    }
    if (sauce.letter_spacing == LetterSpacing::kNine) notes.cell_width = 9;
    if (sauce.letter_spacing == LetterSpacing::kEight) notes.cell_width = 8;
    if (sauce.aspect == SauceAspect::kStretched) notes.dos_aspect = true;
    if (sauce.aspect == SauceAspect::kSquare) notes.dos_aspect = false;
  }
  return PictureOfScreen(art, top, rows, request.glyphs);
}

}  // namespace converter
