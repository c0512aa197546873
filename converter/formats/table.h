// The converter's formats, one row each: the command line, the help text and the conversion
// loop all read this table, so a format is one row here plus the file that writes or reads it
// (its reader and writer take the requests of requests.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"

namespace converter {

// A kind of file as a SAUCE record names it: its data type, and its file type unless any is meant.
struct SauceKind {
  SauceDataType data_type = SauceDataType::kNone;
  int file_type = -1;  // -1: any
};

// Which way a format goes: written from pictures, read into pictures, or both.
enum class Direction { kOut, kIn, kBoth };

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
  // The content recogniser looks for a signature that no other format's file begins with: it
  // decides before SAUCE and the extension do.
  bool signature = false;
  // The kinds of SAUCE record that say a file is of this format.
  std::vector<SauceKind> sauce_kinds{};
  bool to_standard_output = false;
  // The editor's own picture files (.ZKR): what no other format claims is read as one, since
  // nothing but its size marks it.
  bool picture_file = false;
  bool needs_glyphs = false;  // drawn with the cell glyphs
  bool sized = false;         // scaled to fit the box that --size gives
  bool pixel_cells = false;   // drawn in pixels cell by cell: --cell-width applies
  bool stretches = false;     // drawn stretched as the PC's monitor showed it with --dos-aspect
  // Read beside other inputs at once (-j): its reader looks at no glyphs but those of the two
  // layouts (GlyphCache::MakeAll), which the run makes first, and shares nothing else.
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
// The format an input is read as: the one whose signature it begins with, else the one its SAUCE
// record names, else the one its extension names, else the first whose content it has, else the
// picture file's, which tells what a picture's size must be. Throws std::runtime_error for a
// file whose SAUCE record names a kind that no format reads.
const FormatRow& InputFormatOf(std::string_view path, std::span<const std::uint8_t> bytes);
// The format that is written when only standard output is named.
const FormatRow& DefaultStandardOutputFormat();

// Words joined as a list: "a, b or c" with `last` "or".
std::string JoinedList(const std::vector<std::string>& words, std::string_view last);

}  // namespace converter
