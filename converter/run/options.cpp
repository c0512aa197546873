#include "converter/run/options.h"

#include <optional>

#include "console/info_options.h"
#include "converter/glyphs/cell_glyphs.h"
#include "converter/glyphs/scaling.h"
#include "converter/run/message_catalog.h"

namespace converter {
namespace {

// The names, extensions or nouns of the formats written, each as `part` gives it.
template <typename Part>
std::vector<std::string> OutputFormats(Part part, bool standard_output_only = false) {
  std::vector<std::string> words;
  for (const FormatRow& row : Formats()) {
    if (row.Writes() && (!standard_output_only || row.to_standard_output)) part(row, words);
  }
  return words;
}

void AddName(const FormatRow& row, std::vector<std::string>& words) {
  words.emplace_back(row.name);
}

const FormatRow* FormatNamed(std::string_view name) {
  if (const FormatRow* row = OutputFormatNamed(name)) return row;
  throw UsageError("unknown format '" + std::string(name) + "' (" +
                   JoinedList(OutputFormats(AddName), "or") + ")");
}

console::ColourMode ColoursNamed(std::string_view name) {
  if (name == "24bit") return console::ColourMode::kTrueColour;
  if (name == "256") return console::ColourMode::kPalette256;
  if (name == "16") return console::ColourMode::kAnsi16;
  throw UsageError("unknown colour mode '" + std::string(name) + "' (24bit, 256 or 16)");
}

// The options that take a value, by short and long name.
enum class OptionWithValue {
  kNone,
  kFormat,
  kOutput,
  kColours,
  kFontDirectory,
  kSize,
  kRows,
  kJobs,
  kFiles0From,
  kScreen,
  kCellWidth
};

OptionWithValue OptionWithValueNamed(std::string_view name) {
  if (name == "-f" || name == "--format") return OptionWithValue::kFormat;
  if (name == "-o" || name == "--output") return OptionWithValue::kOutput;
  if (name == "-c" || name == "--colours" || name == "--colors") return OptionWithValue::kColours;
  if (name == "--font-dir") return OptionWithValue::kFontDirectory;
  if (name == "-s" || name == "--size") return OptionWithValue::kSize;
  if (name == "--rows") return OptionWithValue::kRows;
  if (name == "-j" || name == "--jobs") return OptionWithValue::kJobs;
  if (name == "--files0-from") return OptionWithValue::kFiles0From;
  if (name == "--screen") return OptionWithValue::kScreen;
  if (name == "--cell-width") return OptionWithValue::kCellWidth;
  return OptionWithValue::kNone;
}

// A value of one to four decimal digits as a number; nullopt for anything else (a sign, a
// space, more digits).
std::optional<int> SmallNumberOf(std::string_view value) {
  if (value.empty() || value.size() > 4) return std::nullopt;
  int number = 0;
  for (const char ch : value) {
    if (ch < '0' || ch > '9') return std::nullopt;
    number = number * 10 + (ch - '0');
  }
  return number;
}

// The edge of the --size box: a whole number of pixels, 1 to kMaxBoxSize, in decimal digits.
int BoxSizeOf(std::string_view value) {
  const std::optional<int> size = SmallNumberOf(value);
  if (!size || *size < 1 || *size > kMaxBoxSize) {
    throw UsageError("size '" + std::string(value) + "' is not a number of pixels from 1 to " +
                     std::to_string(kMaxBoxSize));
  }
  return *size;
}

// The formats --size scales, by name or by what they make.
std::vector<std::string> SizedFormats(bool nouns) {
  return OutputFormats([nouns](const FormatRow& row, std::vector<std::string>& words) {
    if (row.sized) words.emplace_back(nouns ? row.noun : row.name);
  });
}

constexpr int kMostJobs = 1024;

// The number of a -j option: 0 (one for each core) to kMostJobs.
int JobsNamed(std::string_view name, std::string_view value) {
  const std::optional<int> jobs = SmallNumberOf(value);
  if (!jobs) {
    throw UsageError("option " + std::string(name) +
                     " needs a number of pictures at a time, not '" + std::string(value) + "'");
  }
  if (*jobs > kMostJobs) {
    throw UsageError("option " + std::string(name) + " takes at most " + std::to_string(kMostJobs));
  }
  return *jobs;
}

// Settles where the outputs go and in which format, once all arguments are read.
void SettleDestination(Options& options, bool format_given,
                       PathKind (*kind_of)(const std::string& path)) {
  if (!options.files0_from.empty() && !options.inputs.empty()) {
    throw UsageError("the pictures come from --files0-from, not also from the command line (" +
                     options.inputs.front() + ")");
  }
  if (options.inputs.empty() && options.files0_from.empty()) {
    throw UsageError("no picture given");
  }
  const std::string& output = options.output;
  if (output == "-") {
    options.destination = Destination::kStandardOutput;
    return;
  }
  const PathKind kind = output.empty() ? PathKind::kOther : kind_of(output);
  if (!output.empty() && (output.back() == '/' || kind == PathKind::kDirectory)) {
    options.destination = Destination::kDirectory;
    return;
  }
  if (!output.empty()) {
    options.destination = kind == PathKind::kStream ? Destination::kStream : Destination::kFile;
    if (options.destination == Destination::kFile &&
        (options.inputs.size() != 1 || kind_of(options.inputs.front()) == PathKind::kDirectory)) {
      throw UsageError("several pictures need a directory for -o, not the file " + output);
    }
    if (!format_given) {
      const FormatRow* format = OutputFormatOfPath(output);
      if (format == nullptr) {
        const std::vector<std::string> extensions =
            OutputFormats([](const FormatRow& row, std::vector<std::string>& words) {
              words.push_back(row.WrittenExtension());
            });
        throw UsageError("no format for " + output + ": give -f or use " +
                         JoinedList(extensions, "or"));
      }
      options.format = format;
    }
    return;
  }
  if (!format_given) {
    std::string names;
    for (const std::string& name : OutputFormats(AddName)) {
      names += (names.empty() ? "" : "|") + name;
    }
    throw UsageError("no output format: give -f " + names + " or -o NAME.EXT");
  }
}

// The nouns of the formats written whose row has `flag`.
std::vector<std::string> NounsWith(bool FormatRow::*flag) {
  return OutputFormats([flag](const FormatRow& row, std::vector<std::string>& words) {
    if (row.*flag) words.emplace_back(row.noun);
  });
}

// Checks the options of long art and of how cells are drawn against each other and the format.
void SettleScreensAndLook(const Options& options) {
  if (options.every_screen && options.screen != 0) {
    throw UsageError("--screen takes one screen and --screens all of them: give one of them");
  }
  if (options.every_screen && (options.destination == Destination::kStandardOutput ||
                               options.destination == Destination::kStream)) {
    throw UsageError("--screens writes a file for each screen; name a directory or a file with -o");
  }
  if (options.cell_width && !options.format->pixel_cells) {
    throw UsageError("--cell-width draws " + JoinedList(NounsWith(&FormatRow::pixel_cells), "and") +
                     " only, not " + std::string(options.format->noun));
  }
  if (options.dos_aspect.value_or(false) && !options.format->stretches) {
    throw UsageError("--dos-aspect stretches " +
                     JoinedList(NounsWith(&FormatRow::stretches), "and") + " only, not " +
                     std::string(options.format->noun));
  }
}

// The help text's widths: a paragraph's lines, and an option's lines with its description
// starting in column 24.
constexpr std::size_t kParagraphWidth = 86;
constexpr std::size_t kOptionWidth = 83;
constexpr std::size_t kDescriptionColumn = 23;

// Text broken into lines of at most `width` characters at spaces (and at each line feed in it),
// every line after the first starting with `indent`; each line ends with a line feed.
std::string Wrapped(std::string_view text, std::string_view first, std::size_t width,
                    std::string_view indent = "") {
  std::string out;
  std::string line(first);
  bool line_empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" \n", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line_empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = indent;
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += word;
    line_empty = false;
    if (end == std::string_view::npos) break;
    if (text[end] == '\n') {
      out += line + "\n";
      line = indent;
      line_empty = true;
    }
    at = end + 1;
  }
  return out + line + "\n";
}

// One option of the help text with its description.
std::string OptionHelp(std::string_view option, std::string_view description) {
  const std::string indent(kDescriptionColumn, ' ');
  std::string first = "  " + std::string(option);
  // An option too long for its column has a line of its own.
  if (first.size() >= kDescriptionColumn)
    return first + "\n" + Wrapped(description, indent, kOptionWidth, indent);
  first.resize(kDescriptionColumn, ' ');
  return Wrapped(description, first, kOptionWidth, indent);
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments,
                     PathKind (*kind_of)(const std::string& path)) {
  Options options;
  bool format_given = false;
  bool options_end = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (options_end || argument == "-" || argument.empty() || argument[0] != '-') {
      options.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    switch (console::InfoOptionOf(argument)) {
      case console::InfoOption::kHelp:
        options.help = true;
        continue;
      case console::InfoOption::kVersion:
        options.version = true;
        continue;
      case console::InfoOption::kNone:
        break;
    }
    if (argument == "--dither") {
      options.dither = true;
      continue;
    }
    if (argument == "-r" || argument == "--recursive") {
      options.recursive = true;
      continue;
    }
    if (argument == "--screens") {
      options.every_screen = true;
      continue;
    }
    if (argument == "--dos-aspect" || argument == "--no-dos-aspect") {
      options.dos_aspect = argument == "--dos-aspect";
      continue;
    }
    // --name=value, --name value, -x value or -xvalue.
    std::string name = argument;
    std::optional<std::string> value;
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      name = argument.substr(0, 2);
      value = argument.substr(2);
    }
    const OptionWithValue option = OptionWithValueNamed(name);
    if (option == OptionWithValue::kNone) throw UsageError("unknown option " + name);
    if (!value) {
      if (at + 1 >= arguments.size()) throw UsageError("option " + name + " needs a value");
      value = arguments[++at];
    }
    switch (option) {
      case OptionWithValue::kFormat:
        options.format = FormatNamed(*value);
        format_given = true;
        break;
      case OptionWithValue::kOutput:
        if (value->empty()) throw UsageError("option " + name + " needs a value");
        options.output = *value;
        break;
      case OptionWithValue::kColours:
        options.colours = ColoursNamed(*value);
        options.colours_given = true;
        break;
      case OptionWithValue::kFontDirectory:
        if (value->empty()) throw UsageError("option " + name + " needs a value");
        options.font_directory = *value;
        break;
      case OptionWithValue::kSize:
        options.size = BoxSizeOf(*value);
        break;
      case OptionWithValue::kRows:
        if (*value != "25" && *value != "50") {
          throw UsageError("unknown number of rows '" + *value + "' (25 or 50)");
        }
        options.rows = std::stoi(*value);
        break;
      case OptionWithValue::kJobs:
        options.jobs = JobsNamed(name, *value);
        break;
      case OptionWithValue::kFiles0From:
        if (value->empty()) throw UsageError("option " + name + " needs a value");
        options.files0_from = *value;
        break;
      case OptionWithValue::kScreen: {
        const std::optional<int> screen = SmallNumberOf(*value);
        if (!screen || *screen < 1) {
          throw UsageError("option " + name + " needs the number of a screen (1 onwards), not '" +
                           *value + "'");
        }
        options.screen = *screen;
        break;
      }
      case OptionWithValue::kCellWidth:
        if (*value != "8" && *value != "9") {
          throw UsageError("unknown cell width '" + *value + "' (8 or 9 pixels)");
        }
        options.cell_width = std::stoi(*value);
        break;
      case OptionWithValue::kNone:
        break;
    }
  }
  if (options.help || options.version) return options;
  if (options.output == "-" && !format_given) {
    options.format = &DefaultStandardOutputFormat();
    format_given = true;
  }
  SettleDestination(options, format_given, kind_of);
  if (options.size && !options.format->sized) {
    throw UsageError("--size scales " + JoinedList(SizedFormats(true), "and") + " only, not " +
                     std::string(options.format->noun));
  }
  SettleScreensAndLook(options);
  return options;
}

std::string Usage(console::Language language) {
  const bool german = language == console::Language::kGerman;
  // A text of the help in the language asked for; the table's words through the catalog.
  const auto in = [german](std::string_view english, std::string_view in_german) {
    return std::string(german ? in_german : english);
  };
  const auto word = [language](std::string_view english) { return Localized(english, language); };
  const std::string_view kOr = german ? "oder" : "or";
  const std::string_view kAnd = german ? "und" : "and";
  const auto nouns = OutputFormats([&](const FormatRow& row, std::vector<std::string>& words) {
    if (!row.picture_file) words.push_back(word(row.noun));
  });
  std::vector<std::string> read_nouns;
  for (const FormatRow& row : Formats()) {
    if (row.Reads() && !row.picture_file) read_nouns.push_back(word(row.noun));
  }
  const auto descriptions =
      OutputFormats([&](const FormatRow& row, std::vector<std::string>& words) {
        words.push_back(word(row.description));
      });
  const auto extensions = OutputFormats([](const FormatRow& row, std::vector<std::string>& words) {
    for (std::string_view extension : row.extensions) {
      words.push_back(std::string(".").append(extension));
    }
  });
  const auto drawn = OutputFormats([](const FormatRow& row, std::vector<std::string>& words) {
    if (row.needs_glyphs) words.emplace_back(row.name);
  });
  const auto sized = OutputFormats([&](const FormatRow& row, std::vector<std::string>& words) {
    if (row.sized) words.push_back(word(row.noun));
  });
  const std::string to_terminal = JoinedList(OutputFormats(AddName, true), kAnd);
  const std::string text_format(DefaultStandardOutputFormat().name);
  const std::string largest = std::to_string(kMaxBoxSize);

  std::string text =
      in("Usage: Zellwandel [OPTION]... PICTURE.ZKR...\n"
         "  or:  Zellwandel [OPTION]... --files0-from=LIST\n",
         "Aufruf: Zellwandel [OPTION]... BILD.ZKR...\n"
         "  oder: Zellwandel [OPTION]... --files0-from=LISTE\n");
  text += Wrapped(
      in("Converts Zellkram pictures (files of 2000 or 4000 bytes) into " + JoinedList(nouns, kOr) +
             ", each showing what the editor's canvas shows of it; and " +
             JoinedList(read_nouns, kAnd) +
             " back into pictures. A directory gives the pictures in it, or with -f zkr the "
             "files of the other formats read; hidden files are left out.",
         "Wandelt Zellkram-Bilder (Dateien von 2000 oder 4000 Bytes) um in " +
             JoinedList(nouns, kOr) +
             ", jedes so, wie die Zeichenfläche des Editors es zeigt; und " +
             JoinedList(read_nouns, kAnd) +
             " zurück in Bilder. Ein Verzeichnis liefert die Bilder darin, oder mit -f zkr die "
             "Dateien der anderen eingelesenen Formate; versteckte Dateien bleiben außer Acht."),
      "", kParagraphWidth);
  text += "\n";
  text += OptionHelp(in("-f, --format=FORMAT", "-f, --format=FORMAT"),
                     JoinedList(descriptions, kOr) +
                         in("; without -f the extension of the -o file decides (",
                            "; ohne -f entscheidet die Erweiterung der Datei von -o (") +
                         JoinedList(extensions, kOr) + ")");
  text += OptionHelp(
      in("-o, --output=PATH", "-o, --output=PFAD"),
      in("the output file (one picture only), or a directory that gets NAME.EXT for each "
         "picture NAME.ZKR, or a device or FIFO that gets every output in turn, or - for "
         "standard output (" +
             text_format + " when no -f is given; to a terminal only " + to_terminal +
             "); without -o each output is written beside its picture",
         "die Ausgabedatei (nur für ein Bild), oder ein Verzeichnis, das für jedes Bild NAME.ZKR "
         "die Datei NAME.EXT erhält, oder ein Gerät oder FIFO, das alle Ausgaben nacheinander "
         "erhält, oder - für die Standardausgabe (" +
             text_format + ", wenn kein -f angegeben ist; auf ein Terminal nur " + to_terminal +
             "); ohne -o wird jede Ausgabe neben ihr Bild geschrieben"));
  text += OptionHelp("-r, --recursive",
                     in("a directory gives the pictures below it too, in its subdirectories; "
                        "into a directory of -o, the outputs keep that tree",
                        "ein Verzeichnis liefert auch die Bilder darunter, in seinen "
                        "Unterverzeichnissen; in ein Verzeichnis von -o behalten die Ausgaben "
                        "diesen Baum"));
  text += OptionHelp(in("    --files0-from=LIST", "    --files0-from=LISTE"),
                     in("convert the pictures named in the file LIST, each name ended by a NUL "
                        "byte; - for standard input",
                        "die Bilder wandeln, die in der Datei LISTE stehen, jeder Name mit einem "
                        "NUL-Byte abgeschlossen; - für die Standardeingabe"));
  text += OptionHelp(in("    --rows=ROWS", "    --rows=ZEILEN"),
                     in("the layout of the pictures read: 25 or 50 rows; without it a picture "
                        "file keeps its own, and another input is 50 rows when it has 50, else 25",
                        "die Aufteilung der eingelesenen Bilder: 25 oder 50 Zeilen; ohne die "
                        "Option behält eine Bilddatei ihre eigene, und eine andere Eingabe hat 50 "
                        "Zeilen, wenn sie 50 hat, sonst 25"));
  text += OptionHelp("    --dither",
                     in("taken for older scripts: images are always read as the eye sees them, "
                        "neighbouring cells mixed where that brings the picture nearer",
                        "für ältere Skripte angenommen: Bilder werden immer gelesen, wie das Auge "
                        "sie sieht, die Zellen gemischt, wo das das Bild näher bringt"));
  text += OptionHelp(
      in("    --screen=N", "    --screen=N"),
      in("art longer than the canvas: read its Nth screen (the canvas's rows, 23 or 48, one "
         "screen after the other); without it the first, and a line on standard error says how "
         "many there are",
         "Kunst, die länger ist als die Zeichenfläche: ihren N-ten Bildschirm lesen (die Zeilen "
         "der Zeichenfläche, 23 oder 48, ein Bildschirm nach dem anderen); ohne die Option den "
         "ersten, und eine Zeile auf der Standardfehlerausgabe sagt, wie viele es sind"));
  text += OptionHelp("    --screens",
                     in("every screen of long art as its own output: NAME-1.EXT, NAME-2.EXT, ...",
                        "jeder Bildschirm langer Kunst als eigene Ausgabe: NAME-1.EXT, NAME-2.EXT, "
                        "..."));
  const std::string pixel_cells =
      JoinedList(OutputFormats([](const FormatRow& row, std::vector<std::string>& words) {
                   if (row.pixel_cells) words.emplace_back(row.name);
                 }),
                 kAnd);
  text += OptionHelp(
      "    --cell-width=N",
      in(pixel_cells +
             " in cells of N pixels: 8, or 9 as the VGA's text mode drew them (720 x 400, the "
             "line glyphs C0-DF carrying their eighth column into the ninth); without it what the "
             "art's SAUCE record says, else 8",
         pixel_cells +
             " in Zellen von N Pixeln: 8, oder 9, wie der Textmodus der VGA sie zeichnete (720 x "
             "400, die Linienzeichen C0-DF tragen ihre achte Spalte in die neunte); ohne die "
             "Option, was der SAUCE-Eintrag der Kunst sagt, sonst 8"));
  const std::string stretched =
      JoinedList(OutputFormats([](const FormatRow& row, std::vector<std::string>& words) {
                   if (row.stretches) words.emplace_back(row.name);
                 }),
                 kAnd);
  text += OptionHelp(
      "    --dos-aspect",
      in(stretched + " stretched as the PC's 4:3 monitor showed them, each pixel 1.2 times "
                     "as tall as wide (640 x 480); without it what the art's SAUCE record "
                     "says, else square pixels",
         stretched + " gestreckt, wie der 4:3-Monitor des PC sie zeigte, jedes Pixel 1,2-mal "
                     "so hoch wie breit (640 x 480); ohne die Option, was der SAUCE-Eintrag "
                     "der Kunst sagt, sonst quadratische Pixel"));
  text += OptionHelp("    --no-dos-aspect",
                     in("square pixels, whatever the art's SAUCE record says",
                        "quadratische Pixel, was auch immer der SAUCE-Eintrag der Kunst sagt"));
  text += OptionHelp(in("-c, --colours=MODE", "-c, --colours=MODUS"),
                     in("colours of the text format: 24bit, 256 or 16; without -c, 24bit, or on "
                        "a terminal the colours it announces",
                        "Farben des Formats text: 24bit, 256 oder 16; ohne -c 24bit, oder auf "
                        "einem Terminal die Farben, die es angibt"));
  text += OptionHelp(
      in("    --font-dir=DIR", "    --font-dir=VERZ"),
      in(JoinedList(drawn, kAnd) +
             " with the VGA console fonts (PSF) in DIR, "
             "such as " +
             std::string(kConsoleFontDirectory) + ", instead of the built-in VGA glyphs",
         JoinedList(drawn, kAnd) +
             " mit den VGA-Konsolenschriften (PSF) in VERZ, "
             "etwa " +
             std::string(kConsoleFontDirectory) + ", statt der eingebauten VGA-Zeichen"));
  text += OptionHelp(
      "-s, --size=N",
      in(JoinedList(sized, kAnd) + " scaled to fit N x N pixels (1 to " + largest +
             "), the aspect kept: enlarged by whole factors, pixels as blocks; shrunk by "
             "averaging the area each pixel covers, in linear light",
         JoinedList(sized, kAnd) + " so skaliert, dass sie in N x N Pixel passen (1 bis " +
             largest +
             "), das Seitenverhältnis bleibt: vergrößert um ganze Faktoren, Pixel als Blöcke; "
             "verkleinert durch Mitteln der Fläche, die jedes Pixel deckt, in linearem Licht"));
  text += OptionHelp("-j, --jobs=N",
                     in("convert N pictures at a time (default, and with 0: one for each core); "
                        "the outputs, the messages in the order of the pictures and the exit "
                        "status are those of one at a time",
                        "N Bilder zugleich wandeln (ohne die Option, und mit 0: eines für jeden "
                        "Kern); die Ausgaben, die Meldungen in der Reihenfolge der Bilder und der "
                        "Exit-Status sind die von einem nach dem anderen"));
  text += OptionHelp("-h, --help", in("show this help and exit", "diese Hilfe zeigen und beenden"));
  text += OptionHelp("-V, --version",
                     in("show the version and exit", "die Version zeigen und beenden"));
  text +=
      in("\n"
         "An existing output is replaced whole or not at all. On a terminal a long run shows\n"
         "how far it is on standard error.\n"
         "Exit status: 0 when every picture was converted, 1 when one or more could not be,\n"
         "2 for a wrong command line.\n"
         "\n"
         "The manual: man zellwandel\n",
         "\n"
         "Eine vorhandene Ausgabe wird ganz oder gar nicht ersetzt. Auf einem Terminal zeigt ein\n"
         "langer Lauf auf der Standardfehlerausgabe, wie weit er ist.\n"
         "Exit-Status: 0, wenn jedes Bild gewandelt wurde, 1, wenn eines oder mehrere nicht\n"
         "gewandelt werden konnten, 2 bei einer falschen Befehlszeile.\n"
         "\n"
         "Das Handbuch: man zellwandel\n");
  return text;
}

}  // namespace converter
