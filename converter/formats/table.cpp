#include "converter/formats/table.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "converter/formats/ansi_art.h"
#include "converter/formats/ansi_import.h"
#include "converter/formats/coloured_text.h"
#include "converter/formats/gif_image.h"
#include "converter/formats/gif_reader.h"
#include "converter/formats/html_page.h"
#include "converter/formats/jpeg_reader.h"
#include "converter/formats/picture_file.h"
#include "converter/formats/png_image.h"
#include "converter/formats/png_reader.h"
#include "converter/formats/webp_reader.h"

namespace converter {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower;
}

const std::vector<FormatRow>& Table() {
  static const std::vector<FormatRow> table = {
      {.name = "ans",
       .extensions = {"ans"},
       .description = "ans (ANSI art with a SAUCE record)",
       .noun = "ANSI art",
       .one = "an ANSI art file",
       .direction = Direction::kBoth,
       .writer = WriteAnsiArt,
       .reader = ReadAnsiArt,
       .recognises = RecognisesAnsiArt,
       .to_standard_output = true,
       .read_alongside = true},
      {.name = "text",
       .extensions = {"txt"},
       .description = "text (UTF-8 with ANSI colours, for cat)",
       .noun = "coloured text",
       .one = "a coloured text",
       .direction = Direction::kBoth,
       .writer = WriteColouredText,
       .reader = ReadColouredText,
       .recognises = RecognisesColouredText,
       .to_standard_output = true,
       .read_alongside = true},
      {.name = "png",
       .extensions = {"png"},
       .description = "png",
       .noun = "PNG images",
       .one = "a PNG image",
       .direction = Direction::kBoth,
       .writer = WritePng,
       .reader = ReadPngImage,
       .recognises = RecognisesPngImage,
       .needs_glyphs = true,
       .sized = true,
       .read_alongside = true},
      {.name = "jpeg",
       .extensions = {"jpg", "jpeg"},
       .description = "jpeg",
       .noun = "JPEG images",
       .one = "a JPEG image",
       .direction = Direction::kIn,
       .reader = ReadJpegImage,
       .recognises = RecognisesJpegImage,
       .read_alongside = true},
      {.name = "html",
       .extensions = {"html", "htm"},
       .description = "html",
       .noun = "web pages",
       .one = "a web page",
       .direction = Direction::kOut,
       .writer = WriteHtml,
       .to_standard_output = true,
       .needs_glyphs = true},
      {.name = "gif",
       .extensions = {"gif"},
       .description = "gif (blinking cells moving)",
       .noun = "GIF images",
       .one = "a GIF image",
       .direction = Direction::kBoth,
       .writer = WriteGif,
       .reader = ReadGifImage,
       .recognises = RecognisesGifImage,
       .needs_glyphs = true,
       .read_alongside = true},
      {.name = "webp",
       .extensions = {"webp"},
       .description = "webp",
       .noun = "WebP images",
       .one = "a WebP image",
       .direction = Direction::kIn,
       .reader = ReadWebpImage,
       .recognises = RecognisesWebpImage,
       .read_alongside = true},
      {.name = "zkr",
       .extensions = {"ZKR"},
       .description = "zkr (a picture file for the editor)",
       .noun = "pictures",
       .one = "a picture file",
       .direction = Direction::kBoth,
       .writer = WritePictureFile,
       .reader = ReadPictureFile,
       .recognises = RecognisesPictureFile,
       .picture_file = true,
       .read_alongside = true},
  };
  return table;
}

// The part of a path after its last dot, if its file name has one.
std::optional<std::string_view> ExtensionOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  return path.substr(dot + 1);
}

bool HasExtension(const FormatRow& row, std::string_view lower) {
  return std::any_of(row.extensions.begin(), row.extensions.end(),
                     [&](std::string_view extension) { return Lower(extension) == lower; });
}

bool Named(const FormatRow& row, std::string_view lower) {
  return row.name == lower || HasExtension(row, lower);
}

}  // namespace

std::span<const FormatRow> Formats() {
  return Table();
}

const FormatRow* OutputFormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  for (const FormatRow& row : Table()) {
    if (row.Writes() && Named(row, lower)) return &row;
  }
  return nullptr;
}

const FormatRow* OutputFormatOfPath(std::string_view path) {
  const std::optional<std::string_view> extension = ExtensionOfPath(path);
  return extension ? OutputFormatNamed(*extension) : nullptr;
}

const FormatRow* InputFormatOfPath(std::string_view path) {
  if (const std::optional<std::string_view> extension = ExtensionOfPath(path)) {
    const std::string lower = Lower(*extension);
    for (const FormatRow& row : Table()) {
      if (row.Reads() && HasExtension(row, lower)) return &row;
    }
  }
  return nullptr;
}

const FormatRow& InputFormatOf(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (const FormatRow* row = InputFormatOfPath(path)) return *row;
  const FormatRow* picture_file = nullptr;
  for (const FormatRow& row : Table()) {
    if (row.Reads() && row.recognises != nullptr && row.recognises(bytes)) return row;
    if (row.picture_file) picture_file = &row;
  }
  return *picture_file;
}

const FormatRow& DefaultStandardOutputFormat() {
  return *OutputFormatNamed("text");
}

std::string JoinedList(const std::vector<std::string>& words, std::string_view last) {
  std::string list;
  for (std::size_t at = 0; at < words.size(); ++at) {
    // Appended piece by piece: GCC 12 at -O3 takes "x" + std::string for an overlapping copy.
    if (at > 0 && at + 1 == words.size()) {
      list.append(" ").append(last).append(" ");
    } else if (at > 0) {
      list.append(", ");
    }
    list += words[at];
  }
  return list;
}

}  // namespace converter
