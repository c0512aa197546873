#include "converter/options.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "console/info_options.h"
#include "converter/cell_glyphs.h"

namespace converter {
namespace {

struct FormatName {
  std::string_view name;
  Format format;
};

constexpr std::array<FormatName, 6> kFormatNames = {{{"ans", Format::kAnsiArt},
                                                     {"text", Format::kText},
                                                     {"txt", Format::kText},
                                                     {"png", Format::kPng},
                                                     {"html", Format::kHtml},
                                                     {"htm", Format::kHtml}}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower;
}

Format FormatNamed(std::string_view name) {
  for (const FormatName& entry : kFormatNames) {
    if (entry.name == Lower(name)) return entry.format;
  }
  throw UsageError("unknown format '" + std::string(name) + "' (ans, text, png or html)");
}

console::ColourMode ColoursNamed(std::string_view name) {
  if (name == "24bit") return console::ColourMode::kTrueColour;
  if (name == "256") return console::ColourMode::kPalette256;
  if (name == "16") return console::ColourMode::kAnsi16;
  throw UsageError("unknown colour mode '" + std::string(name) + "' (24bit, 256 or 16)");
}

// The options that take a value, by short and long name.
enum class Valued { kNone, kFormat, kOutput, kColours, kFontDirectory };

Valued ValuedOption(std::string_view name) {
  if (name == "-f" || name == "--format") return Valued::kFormat;
  if (name == "-o" || name == "--output") return Valued::kOutput;
  if (name == "-c" || name == "--colours" || name == "--colors") return Valued::kColours;
  if (name == "--font-dir") return Valued::kFontDirectory;
  return Valued::kNone;
}

// Settles where the outputs go and in which format, once all arguments are read.
void SettleDestination(Options& options, bool format_given,
                       bool (*is_directory)(const std::string& path)) {
  if (options.inputs.empty()) throw UsageError("no picture given");
  const std::string& output = options.output;
  if (output == "-") {
    options.destination = Destination::kStandardOutput;
    if (!IsTextFormat(options.format)) {
      throw UsageError("a PNG image does not go to standard output; name a file with -o");
    }
    return;
  }
  if (!output.empty() && (output.back() == '/' || is_directory(output))) {
    options.destination = Destination::kDirectory;
  } else if (!output.empty()) {
    options.destination = Destination::kFile;
    if (options.inputs.size() > 1) {
      throw UsageError("several pictures need a directory for -o, not the file " + output);
    }
    if (!format_given) {
      const std::optional<Format> format = FormatOfExtension(output);
      if (!format) {
        throw UsageError("no format for " + output + ": give -f or use .ans, .txt, .png or .html");
      }
      options.format = *format;
    }
    return;
  }
  if (!format_given) {
    throw UsageError("no output format: give -f ans|text|png|html or -o NAME.EXT");
  }
}

}  // namespace

std::optional<Format> FormatOfExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  const std::string extension = Lower(path.substr(dot + 1));
  for (const FormatName& entry : kFormatNames) {
    if (entry.name == extension) return entry.format;
  }
  return std::nullopt;
}

std::string_view ExtensionOf(Format format) {
  switch (format) {
    case Format::kAnsiArt:
      return ".ans";
    case Format::kText:
      return ".txt";
    case Format::kPng:
      return ".png";
    case Format::kHtml:
      return ".html";
  }
  return "";
}

bool IsTextFormat(Format format) {
  return format != Format::kPng;
}

Options ParseOptions(const std::vector<std::string>& arguments,
                     bool (*is_directory)(const std::string& path)) {
  Options options;
  options.font_directory = kConsoleFontDirectory;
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
    const Valued option = ValuedOption(name);
    if (option == Valued::kNone) throw UsageError("unknown option " + name);
    if (!value) {
      if (at + 1 >= arguments.size()) throw UsageError("option " + name + " needs a value");
      value = arguments[++at];
    }
    switch (option) {
      case Valued::kFormat:
        options.format = FormatNamed(*value);
        format_given = true;
        break;
      case Valued::kOutput:
        if (value->empty()) throw UsageError("option " + name + " needs a value");
        options.output = *value;
        break;
      case Valued::kColours:
        options.colours = ColoursNamed(*value);
        break;
      case Valued::kFontDirectory:
        options.font_directory = *value;
        break;
      case Valued::kNone:
        break;
    }
  }
  if (options.help || options.version) return options;
  if (options.output == "-" && !format_given) {
    options.format = Format::kText;
    format_given = true;
  }
  SettleDestination(options, format_given, is_directory);
  return options;
}

std::string_view Usage() {
  return "Usage: Zellwandel [OPTION]... PICTURE.ZKR...\n"
         "Converts Zellkram pictures (files of 2000 or 4000 bytes) into ANSI art, coloured text,\n"
         "PNG images or web pages, each showing what the editor's canvas shows of it.\n"
         "\n"
         "  -f, --format=FORMAT  ans (ANSI art with a SAUCE record), text (UTF-8 with ANSI\n"
         "                       colours, for cat), png or html; without -f the extension of\n"
         "                       the -o file decides (.ans, .txt, .png, .html or .htm)\n"
         "  -o, --output=PATH    the output file (one picture only), or a directory that gets\n"
         "                       NAME.EXT for each picture NAME.ZKR, or - for standard output\n"
         "                       (ans, text and html; text when no -f is given); without -o\n"
         "                       each output is written beside its picture\n"
         "  -c, --colours=MODE   colours of the text format: 24bit (default), 256 or 16\n"
         "      --font-dir=DIR   where the console fonts for png and html lie\n"
         "                       (default /usr/share/consolefonts)\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "An existing output is replaced whole or not at all.\n"
         "Exit status: 0 when every picture was converted, 1 when one or more could not be,\n"
         "2 for a wrong command line.\n"
         "\n"
         "The manual: man zellwandel\n";
}

}  // namespace converter
