// ANSI art and coloured text read into pictures: the text played as a screen, then each canvas
// cell the cell code that draws it, or whose drawing is nearest to it. The other formats of the
// art scene come in by the same way: their cells as foreign art (ArtRead), laid on the canvas a
// screen at a time and cut to 80 columns (PictureOfArt), then PictureOfScreen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/ansi_screen.h"
#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/art_match.h"
#include "converter/matching/foreign_art.h"

namespace converter {

// How many rows lower art goes onto the editor's screen: none when its first row is blank (as in
// the converter's own outputs, whose first row is the status line), else one, so that the art's
// first row lands on the canvas's first.
int ShiftOntoCanvas(const ForeignArt& art);
int ShiftOntoCanvas(const AnsiScreen& screen);

// The screen's cells that lie on the canvas of the layout of `rows` (ShiftOntoCanvas), row by
// row: 79 to a row, as many rows as the canvas has.
std::vector<CellLook> CanvasCellsOf(const AnsiScreen& screen, int rows);

// The picture of foreign art in the layout of `rows`, the art's row `top` on the editor's first
// row: its canvas cells as CodesOfArt makes them, drawn with the layout's canvas glyphs (the
// art's cells with its own font and colours, or the whole font of the canvas glyphs), on threads
// borrowed of `helpers` too.
std::vector<std::uint8_t> PictureOfScreen(const ForeignArt& art, int top, int rows,
                                          GlyphCache& glyphs, WorkThreads* helpers = nullptr);
// The picture of a played screen: its art with its first row shifted onto the canvas
// (ShiftOntoCanvas).
std::vector<std::uint8_t> PictureOfScreen(const AnsiScreen& screen, int rows, GlyphCache& glyphs);

// Art as a reader of its format found it.
struct ArtRead {
  int columns = 80;     // its own width
  int source_rows = 0;  // its height for the layout: SAUCE's rows where it gives them
  // Its whole height where that is more than the rows kept of it (AnsiScreen::kMostRows).
  int whole_rows = 0;
  SauceInfo sauce;
  // Its cells: the first 80 columns of every row. Last, so that a reader may name the other
  // fields from the art before it is moved in.
  ForeignArt art{80};
};

// The picture of the screen of the art that the request asks for, in the layout that the request
// and the art's height give (LayoutFor), with the request's notes: how many screens the art
// fills, that only the first was taken (when no screen was asked for), that only the first 80 of
// its columns or of its rows were taken, and what SAUCE says of its cells. Throws
// std::runtime_error for a screen beyond the art.
std::vector<std::uint8_t> PictureOfArt(const ArtRead& read, const ReadRequest& request);

// The layout of an input of `source_rows` rows when none is asked for: 50 rows for exactly 50,
// else 25.
int LayoutFor(int source_rows, int asked_rows);

std::vector<std::uint8_t> ReadAnsiArt(const ReadRequest& request);
std::vector<std::uint8_t> ReadColouredText(const ReadRequest& request);
// ANSI art: a SAUCE record of ANSI art, or text that starts with an escape sequence and is not
// UTF-8.
bool RecognisesAnsiArt(std::span<const std::uint8_t> bytes);
// Coloured text: UTF-8 with characters beyond ASCII that starts with an escape sequence.
bool RecognisesColouredText(std::span<const std::uint8_t> bytes);

// The screen of ANSI art bytes (SAUCE honoured: its width, iCE colours) and the number of rows
// it has.
AnsiScreen PlayAnsiArt(std::span<const std::uint8_t> bytes, int& source_rows);
// The art of ANSI art bytes, played as PlayAnsiArt plays them.
ArtRead AnsiArtOf(std::span<const std::uint8_t> bytes);

}  // namespace converter
