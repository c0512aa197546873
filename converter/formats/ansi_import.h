// ANSI art and coloured text read into pictures: the text played as a screen, then each canvas
// cell the cell code that draws it, or whose drawing is nearest to it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "converter/formats/ansi_screen.h"
#include "converter/formats/requests.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/art_match.h"

namespace converter {

// How many rows lower a played screen goes onto the editor's screen: none when its first row is
// blank (as in the converter's own outputs, whose first row is the status line), else one, so
// that the art's first row lands on the canvas's first.
int ShiftOntoCanvas(const AnsiScreen& screen);

// The screen's cells that lie on the canvas of the layout of `rows` (ShiftOntoCanvas), row by
// row: 79 to a row, as many rows as the canvas has.
std::vector<CellLook> CanvasCellsOf(const AnsiScreen& screen, int rows);

// The picture of a played screen in the layout of `rows`: its canvas cells (CanvasCellsOf) as
// CodesOfArt makes them, drawn with the layout's canvas glyphs and the cells with their whole
// font.
std::vector<std::uint8_t> PictureOfScreen(const AnsiScreen& screen, int rows, GlyphCache& glyphs);

// The layout of an input of `source_rows` rows when none is asked for: 50 rows for exactly 50,
// else 25.
int LayoutFor(int source_rows, int asked_rows);

std::vector<std::uint8_t> ReadAnsiArt(const ReadRequest& request);
std::vector<std::uint8_t> ReadColouredText(const ReadRequest& request);
// ANSI art: a SAUCE record, or text that starts with an escape sequence and is not UTF-8.
bool RecognisesAnsiArt(std::span<const std::uint8_t> bytes);
// Coloured text: UTF-8 with characters beyond ASCII that starts with an escape sequence.
bool RecognisesColouredText(std::span<const std::uint8_t> bytes);

// The screen of ANSI art bytes (SAUCE honoured) and the number of rows it has.
AnsiScreen PlayAnsiArt(std::span<const std::uint8_t> bytes, int& source_rows);

}  // namespace converter
