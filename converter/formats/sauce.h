// SAUCE, the record of 128 bytes that art files of the BBS scene end with: what the file is
// (its data type and file type), its width and height in characters, its flags (iCE colours,
// letter spacing, aspect ratio) and the font it was drawn for. Read for every input of the art
// scene's formats, written behind the converter's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace converter {

// The data types of a SAUCE record.
enum class SauceDataType : std::uint8_t {
  kNone = 0,
  kCharacter = 1,  // file types: kAscii, kAnsi, kAnsimation, RIP script, kPcBoard, Avatar, ...
  kBitmap = 2,
  kVector = 3,
  kAudio = 4,
  kBinaryText = 5,  // the file type is half the width
  kXBin = 6,
  kArchive = 7,
  kExecutable = 8,
};

// The file types of the character data type.
enum class SauceCharacterType : std::uint8_t {
  kAscii = 0,
  kAnsi = 1,
  kAnsimation = 2,
  kRipScript = 3,
  kPcBoard = 4,
  kAvatar = 5,
  kHtml = 6,
  kSource = 7,
  kTundraDraw = 8,
};

// Letter spacing of the flags: how many pixels wide a cell is drawn.
enum class LetterSpacing { kLegacy, kEight, kNine };
// Aspect ratio of the flags: whether the pixels are drawn as the PC's monitor drew them (1.2
// times as tall as wide) or square.
enum class SauceAspect { kLegacy, kStretched, kSquare };

// What a SAUCE record says.
struct SauceInfo {
  bool present = false;
  SauceDataType data_type = SauceDataType::kNone;
  std::uint8_t file_type = 0;
  int columns = 0;  // TInfo1 of the character types and XBin; twice the file type for BinaryText
  int rows = 0;     // TInfo2 of the same
  bool ice_colours = false;  // blink means a bright background
  LetterSpacing letter_spacing = LetterSpacing::kLegacy;
  SauceAspect aspect = SauceAspect::kLegacy;
  std::string font_name;  // TInfoS: "IBM VGA", "IBM VGA50", ...; empty when none is named

  // Whether the record's data type and file type say it is of `type`.
  bool IsCharacter(SauceCharacterType type) const {
    return present && data_type == SauceDataType::kCharacter &&
           file_type == static_cast<std::uint8_t>(type);
  }
};

// The SAUCE record of a file, if it ends with one; `data_end` is set to where the file's own data
// ends (before the record, its comment block and the end-of-file mark before them). Of the data
// of the character types, only what comes before its first end-of-file mark is played, which
// TextEnd gives.
SauceInfo ReadSauce(std::span<const std::uint8_t> bytes, std::size_t& data_end);
// What a record's data type and file type say the file is, for a message: "a RIPscrip file".
std::string SauceKindText(const SauceInfo& sauce);

// Where text ends: at its first end-of-file mark (0x1A) before `data_end`, else at `data_end`.
std::size_t TextEnd(std::span<const std::uint8_t> bytes, std::size_t data_end);

// What a SAUCE record says that the converter writes.
struct SauceFields {
  std::string title;  // code page 437; cut to 35 characters, control bytes written as '?'
  std::string date;   // "CCYYMMDD"
  SauceDataType data_type = SauceDataType::kCharacter;
  std::uint8_t file_type = static_cast<std::uint8_t>(SauceCharacterType::kAnsi);
  int columns = 80;
  int rows = 25;
  std::uint8_t flags = 0;
  std::string_view font_name;
};

// The flags of the converter's own files: blink is blink (no iCE colours), 8-pixel letter spacing
// as the glyphs are drawn, and the legacy aspect ratio of a PC text screen on a 4:3 monitor.
inline constexpr std::uint8_t kSauceFlagsOfPictures = 0x02 | 0x08;

// The font name of the layout: "IBM VGA" for 25 rows (8 x 16 cells), "IBM VGA50" for 50 rows.
std::string_view SauceFontName(int rows);

// "CCYYMMDD" of a time, in local time: the date SAUCE readers show, as a file manager would.
std::string SauceDate(std::time_t time);

// The 128-byte SAUCE record for a file of `data_size` bytes before its end-of-file mark.
std::string SauceRecord(const SauceFields& fields, std::size_t data_size);

}  // namespace converter
