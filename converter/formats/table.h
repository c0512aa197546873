// The converter's formats, one row each: the command line, the help text and the conversion
// loop all read this table, so a format is one row here plus the file that writes or reads it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/canvas/canvas.h"
#include "converter/glyphs/glyph_cache.h"

namespace converter {

struct Options;

// Which way a format goes: written from pictures, read into pictures, or both.
enum class Direction { kOut, kIn, kBoth };

// What a writer is given for one picture.
struct WriteRequest {
  const Canvas& canvas;                   // what the editor's canvas shows of the picture
  std::span<const std::uint8_t> picture;  // the picture's cell codes, 2000 or 4000 bytes
  std::string_view name;                  // the picture's name, UTF-8
  std::time_t modified = 0;               // when the picture file was last changed
  const Options& options;
  GlyphCache& glyphs;
};

// Gives the whole output file; throws std::runtime_error (FontError for a missing font).
using Writer = std::string (*)(const WriteRequest& request);

// What a reader is given for one input file.
struct ReadRequest {
  std::span<const std::uint8_t> bytes;  // the whole file
  std::string_view path;
  std::string_view size_text;  // the file's size for messages: "67536 bytes"
  int rows = 0;                // the layout asked for (25 or 50); 0: the input's own
  GlyphCache& glyphs;
  bool dither = false;  // images: the error spread between cells (--dither)
};

// Gives the picture's cell codes (2000 or 4000 bytes); throws std::runtime_error with the
// reason (FontError for a missing font).
using Reader = std::vector<std::uint8_t> (*)(const ReadRequest& request);
// Whether a file's content is of the format, for an input whose extension says nothing.
using Recogniser = bool (*)(std::span<const std::uint8_t> bytes);

struct FormatRow {
  std::string_view name;                     // the -f name
  std::vector<std::string_view> extensions;  // without the dot; the first one is written
  std::string_view description;              // for the help text's -f option
  std::string_view noun;                     // what it makes, for the help's first lines
  std::string_view one;                      // one output, for the messages: "a PNG image"
  Direction direction = Direction::kOut;
  Writer writer = nullptr;
  Reader reader = nullptr;
  Recogniser recognises = nullptr;
  bool to_standard_output = false;
  bool needs_glyphs = false;  // drawn with the cell glyphs
  bool sized = false;         // scaled to fit the box that --size gives
  // Read beside other inputs at once (-j): its reader looks at no glyphs but those of the two
  // layouts, which the run finds first, and shares nothing else.
  bool read_alongside = false;

  bool Writes() const { return direction != Direction::kIn; }
  bool Reads() const { return direction != Direction::kOut; }
  // The extension written, with its dot: ".ans".
  std::string WrittenExtension() const { return std::string(".").append(extensions.front()); }
};

// Every format, in the order the help text lists them.
std::span<const FormatRow> Formats();

// The output format of a -f name or of one of its extensions (case does not matter), if any.
const FormatRow* OutputFormatNamed(std::string_view name);
// The output format an output name's extension stands for (case does not matter), if any.
const FormatRow* OutputFormatOfPath(std::string_view path);
// The input format an input's extension names (case does not matter), if any.
const FormatRow* InputFormatOfPath(std::string_view path);
// The format an input is read as: the one its extension names, else the first whose content it
// has, else the picture file, which tells what a picture's size must be.
const FormatRow& InputFormatOf(std::string_view path, std::span<const std::uint8_t> bytes);
// The format that is written when only standard output is named.
const FormatRow& DefaultStandardOutputFormat();

// Words joined as a list: "a, b or c" with `last` "or".
std::string JoinedList(const std::vector<std::string>& words, std::string_view last);

}  // namespace converter
