// Feeds arbitrary file contents to the converter's readers: the recognisers, ANSI art and
// coloured text played on a screen and its canvas cells matched to codes, the readers of the
// art scene's other formats (XBin, BinaryText, ArtWorx, iCE Draw, TundraDraw, PCBoard; the first
// screen and the second of long art), and the PNG, JPEG, GIF and WebP readers with the image
// import.
// A reader either gives a picture of 2000 or 4000 bytes or throws; nothing else may happen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "converter/formats/table.h"
#include "converter/glyphs/glyph_cache.h"

namespace {

void ExpectPicture(const std::vector<std::uint8_t>& picture) {
  if (picture.size() != 2000 && picture.size() != 4000) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  static converter::GlyphCache glyphs("");  // the built-in glyphs: no fonts needed
  std::vector<const converter::FormatRow*> done;
  for (const char* name : {"x", "x.ans", "x.txt", "x.png", "x.jpg", "x.gif", "x.webp", "x.xb",
                           "x.bin", "x.adf", "x.idf", "x.tnd", "x.pcb"}) {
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
    const bool image = format.name == "png" || format.name == "jpeg" || format.name == "gif" ||
                       format.name == "webp";
    for (const int rows : {0, 50}) {
      try {
        if (format.name != "ans" && format.name != "text" && !image) {
          // The first screen in the 25-row layout, and the second of long art (a screen past
          // the end is refused) in the 50-row one: every screen of both would multiply the
          // matching of whole canvases.
          converter::ReadNotes notes;
          converter::ReadRequest request{bytes, name, "", rows, glyphs};
          request.notes = &notes;
          request.screen = rows == 50 ? 2 : 0;
          ExpectPicture(format.reader(request));
          continue;
        }
        ExpectPicture(format.reader(converter::ReadRequest{bytes, name, "", rows, glyphs}));
      } catch (const std::exception&) {
        // A reader refuses the file with a message: allowed.
      }
    }
  }
  return 0;
}
