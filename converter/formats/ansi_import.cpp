#include "converter/formats/ansi_import.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "console/cp437.h"
#include "picture/cell.h"

namespace converter {
namespace {

bool StartsWithEscapeSequence(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1B && bytes[1] == '[';
}

// Whether the bytes are UTF-8 (ASCII included); `beyond` tells whether a character beyond ASCII
// is among them.
bool IsUtf8(std::span<const std::uint8_t> bytes, bool& beyond) {
  beyond = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t lead = bytes[at];
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    for (std::size_t next = 1; next < length; ++next) {
      if ((bytes[at + next] & 0xC0) != 0x80) return false;
    }
    beyond = beyond || length > 1;
    at += length;
  }
  return true;
}

bool IsUtf8BeyondAscii(std::span<const std::uint8_t> bytes) {
  bool beyond = false;
  return IsUtf8(bytes, beyond) && beyond;
}

// The last row that draws anything but black; 0 for none.
int LastRowDrawn(const ForeignArt& art) {
  for (int row = art.Rows(); row >= 1; --row) {
    for (int column = 1; column <= art.Columns(); ++column) {
      if (!DrawsOnlyBlack(art, art.At(column, row))) return row;
    }
  }
  return 0;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int LayoutFor(int source_rows, int asked_rows) {
  if (asked_rows != 0) return asked_rows;
  return source_rows == picture::Picture50::kRows ? picture::Picture50::kRows
                                                  : picture::Picture25::kRows;
}

int ShiftOntoCanvas(const ForeignArt& art) {
  for (int column = 1; column <= art.Columns(); ++column) {
    if (!DrawsOnlyBlack(art, art.At(column, 1))) return 1;
  }
  return 0;
}

int ShiftOntoCanvas(const AnsiScreen& screen) {
  return ShiftOntoCanvas(screen.Art());
}

std::vector<CellLook> CanvasCellsOf(const AnsiScreen& screen, int rows) {
  const int shift = ShiftOntoCanvas(screen);
  std::vector<CellLook> cells;
  cells.reserve(static_cast<std::size_t>(picture::kLastCanvasColumn * (rows - 2)));
  for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
    for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
      cells.push_back(screen.At(column, row - shift));
    }
  }
  return cells;
}

std::vector<std::uint8_t> PictureOfScreen(const ForeignArt& art, int top, int rows,
                                          GlyphCache& glyphs, WorkThreads* helpers) {
  const int height = GlyphCache::CellHeightOf(rows);
  const int columns = picture::kLastCanvasColumn;
  const std::vector<picture::CellCode> codes = CodesOfArt(
      art, top + picture::kFirstCanvasRow - 1, columns, rows - 2, glyphs.For(height),
      [&glyphs, height]() -> const CellGlyphs& { return glyphs.WholeFontFor(height); }, helpers);
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(picture::Picture25::kColumns * rows), 0);
  for (int row = picture::kFirstCanvasRow; row <= rows - 1; ++row) {
    for (int column = 1; column <= columns; ++column) {
      grid[picture::GridOffset(column, row, rows)] =
          codes[static_cast<std::size_t>((row - picture::kFirstCanvasRow) * columns + column - 1)];
    }
  }
  return grid;
}

std::vector<std::uint8_t> PictureOfScreen(const AnsiScreen& screen, int rows, GlyphCache& glyphs) {
  return PictureOfScreen(screen.Art(), 1 - ShiftOntoCanvas(screen), rows, glyphs);
}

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
    if (read.whole_rows > AnsiScreen::kMostRows) {
      notes.lines.push_back(std::to_string(read.whole_rows) + " rows long: took the first " +
                            std::to_string(AnsiScreen::kMostRows));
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
  return PictureOfScreen(art, top, rows, request.glyphs, request.work_threads);
}

AnsiScreen PlayAnsiArt(std::span<const std::uint8_t> bytes, int& source_rows) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(bytes, data_end);
  const int columns = sauce.columns > 0 ? sauce.columns : AnsiScreen::kColumns;
  AnsiScreen screen(AnsiScreen::kMostRows, columns);
  screen.Play(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), TextEnd(bytes, data_end)),
      sauce.ice_colours);
  source_rows = sauce.present && sauce.rows > 0 ? sauce.rows : screen.RowsUsed();
  return screen;
}

ArtRead AnsiArtOf(std::span<const std::uint8_t> bytes) {
  ArtRead read;
  std::size_t data_end = 0;
  read.sauce = ReadSauce(bytes, data_end);
  AnsiScreen screen = PlayAnsiArt(bytes, read.source_rows);
  read.columns = screen.Columns();
  read.whole_rows = screen.RowsUsed();
  read.art = std::move(screen).TakeArt();
  return read;
}

std::vector<std::uint8_t> ReadAnsiArt(const ReadRequest& request) {
  return PictureOfArt(AnsiArtOf(request.bytes), request);
}

std::vector<std::uint8_t> ReadColouredText(const ReadRequest& request) {
  bool beyond = false;
  if (!IsUtf8(request.bytes, beyond)) return ReadAnsiArt(request);  // code page 437 text
  const std::string text = console::Utf8ToCp437(
      std::string_view(reinterpret_cast<const char*>(request.bytes.data()), request.bytes.size()),
      '?');
  AnsiScreen screen(AnsiScreen::kMostRows, AnsiScreen::kColumns, WrapRule::kTerminal);
  screen.Play(text, false);
  ArtRead read;
  read.source_rows = screen.RowsUsed();
  read.whole_rows = screen.RowsUsed();
  read.art = std::move(screen).TakeArt();
  return PictureOfArt(read, request);
}

bool RecognisesAnsiArt(std::span<const std::uint8_t> bytes) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(bytes, data_end);
  if (sauce.IsCharacter(SauceCharacterType::kAnsi) ||
      sauce.IsCharacter(SauceCharacterType::kAnsimation)) {
    return true;
  }
  return StartsWithEscapeSequence(bytes) && !IsUtf8BeyondAscii(bytes);
}

bool RecognisesColouredText(std::span<const std::uint8_t> bytes) {
  return StartsWithEscapeSequence(bytes) && IsUtf8BeyondAscii(bytes);
}

}  // namespace converter
