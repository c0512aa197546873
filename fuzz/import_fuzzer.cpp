// Feeds arbitrary file contents to the converter's readers: the recognisers, ANSI art and
// coloured text played on a screen and its canvas cells matched to codes, and the PNG and JPEG
// readers with the image import.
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
  for (const char* name : {"x", "x.ans", "x.txt", "x.png", "x.jpg"}) {
    const converter::FormatRow& format = converter::InputFormatOf(name, bytes);
    const bool image = format.name == "png" || format.name == "jpeg";
    if (format.name != "ans" && format.name != "text" && !image) continue;
    if (std::find(done.begin(), done.end(), &format) != done.end()) continue;
    done.push_back(&format);
    for (const int rows : {0, 50}) {
      try {
        ExpectPicture(format.reader(converter::ReadRequest{bytes, name, "", rows, glyphs}));
      } catch (const std::exception&) {
        // A reader refuses the file with a message: allowed.
      }
    }
  }
  return 0;
}
