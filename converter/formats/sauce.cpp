#include "converter/formats/sauce.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace converter {
namespace {

constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kCommentLineSize = 64;
constexpr std::size_t kCommentIdSize = 5;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kTitleLength = 35;
constexpr std::size_t kAuthorLength = 20;
constexpr std::size_t kGroupLength = 20;
constexpr std::size_t kDateLength = 8;
constexpr std::size_t kFontNameLength = 22;

// Offsets in the record.
constexpr std::size_t kDataTypeAt = 94;
constexpr std::size_t kFileTypeAt = 95;
constexpr std::size_t kInfo1At = 96;
constexpr std::size_t kInfo2At = 98;
constexpr std::size_t kCommentsAt = 104;
constexpr std::size_t kFlagsAt = 105;
constexpr std::size_t kFontNameAt = 106;

// A field of fixed length, cut or filled with `fill`.
void AppendField(std::string& out, std::string_view text, std::size_t length, char fill) {
  const std::string_view cut = text.substr(0, std::min(text.size(), length));
  out += cut;
  out.append(length - cut.size(), fill);
}

// A title as SAUCE readers show it: code page 437 with every control byte (0 to 31 and 127,
// which a reader may pass to a terminal) as '?'.
std::string PrintableTitle(std::string_view title) {
  std::string printable(title);
  for (char& ch : printable) {
    const auto code = static_cast<std::uint8_t>(ch);
    if (code < 0x20 || code == 0x7F) ch = '?';
  }
  return printable;
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int at = 0; at < bytes; ++at) out += static_cast<char>((value >> (8 * at)) & 0xFF);
}

// The character types whose TInfo1 and TInfo2 are the width and the height.
bool SizedCharacterType(std::uint8_t file_type) {
  using enum SauceCharacterType;
  for (const SauceCharacterType type :
       {kAscii, kAnsi, kAnsimation, kPcBoard, kAvatar, kTundraDraw}) {
    if (file_type == static_cast<std::uint8_t>(type)) return true;
  }
  return false;
}

}  // namespace

SauceInfo ReadSauce(std::span<const std::uint8_t> bytes, std::size_t& data_end) {
  SauceInfo sauce;
  data_end = bytes.size();
  if (bytes.size() < kSauceSize) return sauce;
  const std::size_t start = bytes.size() - kSauceSize;
  const std::uint8_t* record = bytes.data() + start;
  if (std::string_view(reinterpret_cast<const char*>(record), 7) != "SAUCE00") return sauce;
  const auto word = [&](std::size_t at) {
    return static_cast<int>(record[at]) | static_cast<int>(record[at + 1]) << 8;
  };
  sauce.present = true;
  sauce.data_type = static_cast<SauceDataType>(record[kDataTypeAt]);
  sauce.file_type = record[kFileTypeAt];
  const std::uint8_t flags = record[kFlagsAt];
  switch (sauce.data_type) {
    case SauceDataType::kCharacter:
      if (SizedCharacterType(sauce.file_type)) {
        sauce.columns = word(kInfo1At);
        sauce.rows = word(kInfo2At);
      }
      break;
    case SauceDataType::kBinaryText:
      sauce.columns = 2 * sauce.file_type;
      break;
    case SauceDataType::kXBin:
      sauce.columns = word(kInfo1At);
      sauce.rows = word(kInfo2At);
      break;
    default:
      break;
  }
  // The flags of the character types and of BinaryText.
  if (sauce.data_type == SauceDataType::kCharacter ||
      sauce.data_type == SauceDataType::kBinaryText) {
    sauce.ice_colours = (flags & 0x01) != 0;
    const int spacing = (flags >> 1) & 0x03;
    sauce.letter_spacing = spacing == 1   ? LetterSpacing::kEight
                           : spacing == 2 ? LetterSpacing::kNine
                                          : LetterSpacing::kLegacy;
    const int aspect = (flags >> 3) & 0x03;
    sauce.aspect = aspect == 1   ? SauceAspect::kStretched
                   : aspect == 2 ? SauceAspect::kSquare
                                 : SauceAspect::kLegacy;
    const auto* name = reinterpret_cast<const char*>(record + kFontNameAt);
    sauce.font_name.assign(name, std::find(name, name + kFontNameLength, '\0'));
  }
  data_end = start;
  const std::size_t comments = record[kCommentsAt];
  const std::size_t block = kCommentIdSize + comments * kCommentLineSize;
  if (comments > 0 && block <= start &&
      std::string_view(reinterpret_cast<const char*>(bytes.data() + start - block),
                       kCommentIdSize) == "COMNT") {
    data_end = start - block;
  }
  // The end-of-file mark that stands before the record belongs to it.
  if (data_end > 0 && bytes[data_end - 1] == kEndOfFile) --data_end;
  return sauce;
}

std::string SauceKindText(const SauceInfo& sauce) {
  using enum SauceDataType;
  switch (sauce.data_type) {
    case kCharacter: {
      constexpr std::array<const char*, 9> kCharacterKinds = {
          "an ASCII file",  "an ANSI file", "an ANSImation", "a RIPscrip file",  "a PCBoard file",
          "an Avatar file", "an HTML file", "a source file", "a TundraDraw file"};
      return sauce.file_type < kCharacterKinds.size() ? kCharacterKinds[sauce.file_type]
                                                      : "a character file of an unknown kind";
    }
    case kBitmap: {
      constexpr std::array<const char*, 14> kBitmapKinds = {
          "a GIF image",      "a PCX image",          "an LBM/IFF image", "a TGA image",
          "an FLI animation", "an FLC animation",     "a BMP image",      "a GL animation",
          "a DL animation",   "a WordPerfect bitmap", "a PNG image",      "a JPEG image",
          "an MPEG video",    "an AVI video"};
      return sauce.file_type < kBitmapKinds.size() ? kBitmapKinds[sauce.file_type]
                                                   : "a bitmap of an unknown kind";
    }
    case kVector:
      return "a vector drawing";
    case kAudio:
      return "a sound file";
    case kBinaryText:
      return "a BinaryText file";
    case kXBin:
      return "an XBin file";
    case kArchive:
      return "an archive";
    case kExecutable:
      return "a program";
    case kNone:
      break;
  }
  return "a file of SAUCE data type " + std::to_string(static_cast<int>(sauce.data_type));
}

std::size_t TextEnd(std::span<const std::uint8_t> bytes, std::size_t data_end) {
  const auto* text = bytes.data();
  return static_cast<std::size_t>(std::find(text, text + data_end, kEndOfFile) - text);
}

std::string_view SauceFontName(int rows) {
  return rows == 50 ? "IBM VGA50" : "IBM VGA";
}

std::string SauceDate(std::time_t time) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return "00000000";
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", (parts.tm_year + 1900) % 10000, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

std::string SauceRecord(const SauceFields& fields, std::size_t data_size) {
  std::string record = "SAUCE00";
  AppendField(record, PrintableTitle(fields.title), kTitleLength, ' ');
  AppendField(record, "", kAuthorLength, ' ');
  AppendField(record, "", kGroupLength, ' ');
  AppendField(record, fields.date, kDateLength, ' ');
  AppendLittleEndian(record, static_cast<std::uint32_t>(data_size), 4);
  record += static_cast<char>(fields.data_type);
  record += static_cast<char>(fields.file_type);
  const bool sized = fields.data_type != SauceDataType::kBinaryText;
  AppendLittleEndian(record, sized ? static_cast<std::uint32_t>(fields.columns) : 0, 2);
  AppendLittleEndian(record, sized ? static_cast<std::uint32_t>(fields.rows) : 0, 2);
  AppendLittleEndian(record, 0, 2);
  AppendLittleEndian(record, 0, 2);
  record += '\0';  // no comment block
  record += static_cast<char>(fields.flags);
  AppendField(record, fields.font_name, kFontNameLength, '\0');
  return record;
}

}  // namespace converter
