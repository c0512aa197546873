// Feeds arbitrary file contents to the converter's readers: the recognisers, ANSI art and
// coloured text played on a screen and each canvas cell matched to a code, the readers of the
// art scene's other formats (XBin, BinaryText, ArtWorx, iCE Draw, TundraDraw, PCBoard, each
// screen of long art), and the PNG and JPEG readers with the image import (with and without
// error diffusion).
// A reader either gives a picture of 2000 or 4000 bytes or throws; nothing else may happen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/png_reader.h"
#include "converter/formats/table.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/cell_match.h"

namespace {

void ExpectPicture(const std::vector<std::uint8_t>& picture) {
  if (picture.size() != 2000 && picture.size() != 4000) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  static converter::GlyphCache glyphs("");  // the built-in glyphs: no fonts needed
  std::vector<const converter::FormatRow*> done;
  for (const char* name : {"x", "x.ans", "x.txt", "x.png", "x.jpg", "x.xb", "x.bin", "x.adf",
                           "x.idf", "x.tnd", "x.pcb"}) {
    const converter::FormatRow* found = nullptr;
    try {
      found = &converter::InputFormatOf(name, bytes);
    } catch (const std::exception&) {
      continue;  // a SAUCE record names a kind that is not read: refused with a message
    }
    const converter::FormatRow& format = *found;
    if (format.picture_file) continue;
    if (std::find(done.begin(), done.end(), &format) != done.end()) continue;
    done.push_back(&format);
    const bool image = format.name == "png" || format.name == "jpeg";
    for (const int rows : {0, 50}) {
      try {
        if (format.name != "ans" && format.name != "text" && !image) {
          converter::ReadNotes notes;
          converter::ReadRequest request{bytes, name, "", rows, glyphs};
          request.notes = &notes;
          ExpectPicture(format.reader(request));
          request.screen = notes.screens;
          ExpectPicture(format.reader(request));
          continue;
        }
        if (image) {
          ExpectPicture(format.reader(converter::ReadRequest{bytes, name, "", rows, glyphs}));
          ExpectPicture(format.reader(converter::ReadRequest{bytes, name, "", rows, glyphs, true}));
          continue;
        }
        // The screen, and every canvas cell matched with the canvas glyphs standing in for
        // the console font's.
        int source_rows = 0;
        const converter::AnsiScreen screen = converter::PlayAnsiArt(bytes, source_rows);
        const int layout = converter::LayoutFor(source_rows, rows);
        const converter::CellGlyphs& canvas = glyphs.For(layout == 50 ? 8 : 16);
        converter::CellMatcher matcher(canvas,
                                       [&]() -> const converter::CellGlyphs& { return canvas; });
        for (int row = 1; row <= layout + 1; ++row) {
          for (int column = 1; column <= converter::AnsiScreen::kColumns; ++column) {
            const converter::CellMatcher::Match match = matcher.Nearest(screen.At(column, row));
            if (match.error < 0) std::abort();
          }
        }
      } catch (const std::exception&) {
        // A reader refuses the file with a message: allowed.
      }
    }
  }
  return 0;
}
