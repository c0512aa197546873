// What a format's reader and writer are given, and their types. Each format's own file declares
// its reader and writer in these terms, and the table (table.h) names them in its rows, so that a
// format needs nothing of the table and the table nothing of the command line.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_profile.h"
#include "converter/canvas/canvas.h"
#include "converter/glyphs/glyph_cache.h"
#include "converter/matching/work_threads.h"

namespace converter {

// What a writer is given for one picture: the picture and the settings of the run that writers
// use.
struct WriteRequest {
  const Canvas& canvas;                   // what the editor's canvas shows of the picture
  std::span<const std::uint8_t> picture;  // the picture's cell codes, 2000 or 4000 bytes
  std::string_view name;                  // the picture's name, UTF-8
  std::time_t modified = 0;               // when the picture file was last changed
  // Coloured text: the colours its sequences give (-c).
  console::ColourMode colours = console::ColourMode::kTrueColour;
  // The formats scaled to fit a box: the box's edge in pixels (--size); none: their own size.
  std::optional<int> box;
  // The formats drawn in pixels: the cells' width (8, or 9 as the VGA's 9-dot text mode draws
  // them: --cell-width), and the pixels 1.2 times as tall as wide, as the PC's 4:3 monitor
  // showed them (--dos-aspect).
  int cell_width = 8;
  bool dos_aspect = false;
  GlyphCache& glyphs;
};

// Gives the whole output file; throws std::runtime_error (FontError for a missing font).
using Writer = std::string (*)(const WriteRequest& request);

// What a reader tells of its input beside the picture.
struct ReadNotes {
  int screens = 1;                 // how many screens the input's art fills
  std::vector<std::string> lines;  // what the run says of the input on standard error
  // What the file says it is drawn with: cells of 9 pixels (SAUCE's letter spacing), pixels
  // 1.2 times as tall as wide (SAUCE's aspect ratio); none: nothing.
  std::optional<int> cell_width;
  std::optional<bool> dos_aspect;
};

// What a reader is given for one input file.
struct ReadRequest {
  std::span<const std::uint8_t> bytes;  // the whole file
  std::string_view path;
  std::string_view size_text;  // the file's size for messages: "67536 bytes"
  int rows = 0;                // the layout asked for (25 or 50); 0: the input's own
  GlyphCache& glyphs;
  // Art longer than a screen: the screen to read, 1 onwards (--screen); 0: the first, and a note
  // of how many there are.
  int screen = 0;
  ReadNotes* notes = nullptr;  // where the reader puts its notes; none: they are not wanted
  // The run's threads of work, of which the matching may borrow those idle; none: the reader's
  // own thread alone.
  WorkThreads* work_threads = nullptr;
  // What the reader may hold at once of an image it must hold whole (its pixels, or the
  // decoder's coefficients), beside the file's bytes and the work of any image; none: no limit.
  std::optional<std::uint64_t> whole_image_memory = std::nullopt;
};

// A reader's refusal to hold an image whole in more than the request allows, before it takes
// any of it: the bytes it needs. The run then reads the file again with that much.
class MemoryWanted : public std::runtime_error {
 public:
  explicit MemoryWanted(std::uint64_t bytes)
      : std::runtime_error("an image held whole in " + std::to_string(bytes) + " bytes"),
        bytes_(bytes) {}
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_;
};

// Throws MemoryWanted when holding `bytes` of an image whole is more than the request allows.
inline void CheckWholeImage(const ReadRequest& request, std::uint64_t bytes) {
  if (request.whole_image_memory && bytes > *request.whole_image_memory) throw MemoryWanted(bytes);
}

// Gives the picture's cell codes (2000 or 4000 bytes); throws std::runtime_error with the
// reason (FontError for a missing font).
using Reader = std::vector<std::uint8_t> (*)(const ReadRequest& request);
// Whether a file's content is of the format, for an input whose extension says nothing.
using Recogniser = bool (*)(std::span<const std::uint8_t> bytes);

}  // namespace converter
