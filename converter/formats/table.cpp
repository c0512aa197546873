#include "converter/formats/table.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "converter/formats/ansi_art.h"
#include "converter/formats/ansi_import.h"
#include "converter/formats/artworx.h"
#include "converter/formats/binary_text.h"
#include "converter/formats/coloured_text.h"
#include "converter/formats/gif_image.h"
#include "converter/formats/html_page.h"
#include "converter/formats/ice_draw.h"
#include "converter/formats/jpeg_reader.h"
#include "converter/formats/pcboard.h"
#include "converter/formats/picture_file.h"
#include "converter/formats/png_image.h"
#include "converter/formats/png_reader.h"
#include "converter/formats/tundra_draw.h"
#include "converter/formats/xbin.h"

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
       .sauce_kinds = {{SauceDataType::kCharacter, 1}, {SauceDataType::kCharacter, 2}},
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
       .signature = true,
       .sauce_kinds = {{SauceDataType::kBitmap, 10}},
       .needs_glyphs = true,
       .sized = true,
       .pixel_cells = true,
       .stretches = true,
       .read_alongside = true},
      {.name = "jpeg",
       .extensions = {"jpg", "jpeg"},
       .description = "jpeg",
       .noun = "JPEG images",
       .one = "a JPEG image",
       .direction = Direction::kIn,
       .reader = ReadJpegImage,
       .recognises = RecognisesJpegImage,
       .signature = true,
       .sauce_kinds = {{SauceDataType::kBitmap, 11}},
       .read_alongside = true},
      {.name = "html",
       .extensions = {"html", "htm"},
       .description = "html",
       .noun = "web pages",
       .one = "a web page",
       .direction = Direction::kOut,
       .writer = WriteHtml,
       .to_standard_output = true,
       .needs_glyphs = true,
       .pixel_cells = true,
       .stretches = true},
      {.name = "gif",
       .extensions = {"gif"},
       .description = "gif (blinking cells moving)",
       .noun = "GIF images",
       .one = "a GIF image",
       .direction = Direction::kOut,
       .writer = WriteGif,
       .needs_glyphs = true,
       .pixel_cells = true},
      {.name = "xbin",
       .extensions = {"xb", "xbin"},
       .description = "xbin (XBin with the VGA font and palette)",
       .noun = "XBin files",
       .one = "an XBin file",
       .direction = Direction::kBoth,
       .writer = WriteXBin,
       .reader = ReadXBin,
       .recognises = RecognisesXBin,
       .signature = true,
       .sauce_kinds = {{SauceDataType::kXBin, -1}},
       .needs_glyphs = true,
       .read_alongside = true},
      {.name = "bin",
       .extensions = {"bin"},
       .description = "bin (BinaryText with a SAUCE record)",
       .noun = "BinaryText files",
       .one = "a BinaryText file",
       .direction = Direction::kBoth,
       .writer = WriteBinaryText,
       .reader = ReadBinaryText,
       .sauce_kinds = {{SauceDataType::kBinaryText, -1}},
       .read_alongside = true},
      {.name = "asc",
       .extensions = {"asc", "nfo", "diz"},
       .description = "asc (code page 437 text)",
       .noun = "code page 437 text (.asc, .nfo, .diz)",
       .one = "a code page 437 text",
       .direction = Direction::kIn,
       .reader = ReadAnsiArt,
       .sauce_kinds = {{SauceDataType::kCharacter, 0}},
       .read_alongside = true},
      {.name = "pcb",
       .extensions = {"pcb"},
       .description = "pcb",
       .noun = "PCBoard files",
       .one = "a PCBoard file",
       .direction = Direction::kIn,
       .reader = ReadPcBoard,
       .recognises = RecognisesPcBoard,
       .sauce_kinds = {{SauceDataType::kCharacter, 4}},
       .read_alongside = true},
      {.name = "tnd",
       .extensions = {"tnd"},
       .description = "tnd",
       .noun = "TundraDraw files",
       .one = "a TundraDraw file",
       .direction = Direction::kIn,
       .reader = ReadTundraDraw,
       .recognises = RecognisesTundraDraw,
       .signature = true,
       .sauce_kinds = {{SauceDataType::kCharacter, 8}},
       .read_alongside = true},
      {.name = "adf",
       .extensions = {"adf"},
       .description = "adf",
       .noun = "ArtWorx files",
       .one = "an ArtWorx file",
       .direction = Direction::kIn,
       .reader = ReadArtworx,
       .read_alongside = true},
      {.name = "idf",
       .extensions = {"idf"},
       .description = "idf",
       .noun = "iCE Draw files",
       .one = "an iCE Draw file",
       .direction = Direction::kIn,
       .reader = ReadIceDraw,
       .recognises = RecognisesIceDraw,
       .signature = true,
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

// Whether the row reads the kind of file that a SAUCE record names.
bool Claims(const FormatRow& row, const SauceInfo& sauce) {
  return std::any_of(row.sauce_kinds.begin(), row.sauce_kinds.end(), [&](const SauceKind& kind) {
    return kind.data_type == sauce.data_type &&
           (kind.file_type < 0 || kind.file_type == sauce.file_type);
  });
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
  for (const FormatRow& row : Table()) {
    if (row.Reads() && row.signature && row.recognises(bytes)) return row;
  }
  const FormatRow* by_extension = InputFormatOfPath(path);
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(bytes, data_end);
  // A picture file's last bytes are cell codes, which may spell a record's start by chance.
  const bool named_picture = by_extension != nullptr && by_extension->picture_file;
  if (sauce.present && sauce.data_type != SauceDataType::kNone && !named_picture) {
    for (const FormatRow& row : Table()) {
      if (row.Reads() && Claims(row, sauce)) return row;
    }
    throw std::runtime_error(SauceKindText(sauce) +
                             " (so its SAUCE record says), which is not read");
  }
  if (by_extension != nullptr) return *by_extension;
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
