// The converter's command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/message_language.h"
#include "console/terminal_profile.h"
#include "converter/formats/table.h"

namespace converter {

// A command line that asks for something the converter cannot do; the message says what.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the outputs go.
enum class Destination {
  kBesideInput,     // no -o: NAME.EXT beside each picture
  kStandardOutput,  // -o -
  kDirectory,       // -o DIR: DIR/NAME.EXT
  kFile,            // -o FILE, for one picture
  kStream,          // -o naming a device or a FIFO: every output written into it, in turn
};

// What an -o value or an input names, as far as the command line needs to know.
enum class PathKind { kOther, kDirectory, kStream };

struct Options {
  bool help = false;
  bool version = false;
  const FormatRow* format = &DefaultStandardOutputFormat();
  Destination destination = Destination::kBesideInput;
  std::string output;  // the -o value
  console::ColourMode colours = console::ColourMode::kTrueColour;
  bool colours_given = false;  // by -c
  std::string font_directory;  // --font-dir; empty: the built-in VGA glyphs
  std::optional<int> size;     // --size: the box's edge in pixels, 1 to kMaxBoxSize
  bool dither = false;         // --dither: taken for older scripts; images always mix cells
  int rows = 0;    // --rows: the layout of the pictures read (25 or 50); 0: each input's own
  int jobs = 0;    // pictures converted at a time; 0: one for each core
  int screen = 0;  // --screen: the screen of long art to read, 1 onwards; 0: the first
  bool every_screen = false;  // --screens: every screen its own output, NAME-1.EXT, NAME-2.EXT, ...
  std::optional<int> cell_width;  // --cell-width: 8 or 9; none: what the input says, else 8
  // --dos-aspect: pixels 1.2 times as tall as wide; --no-dos-aspect: square; none: what the
  // input says, else square.
  std::optional<bool> dos_aspect;
  std::vector<std::string> inputs;  // the inputs named on the command line
  bool recursive = false;           // -r: the pictures below an input directory too
  std::string files0_from;          // --files0-from: the file of the inputs' names, - for stdin
};

// Parses the arguments after the program name; throws UsageError. `kind_of` tells what an -o
// value or an input names.
Options ParseOptions(const std::vector<std::string>& arguments,
                     PathKind (*kind_of)(const std::string& path));

// The help text, in `language`.
std::string Usage(console::Language language);

}  // namespace converter
