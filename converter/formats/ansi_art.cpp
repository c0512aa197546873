#include "converter/formats/ansi_art.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "console/sequences.h"

namespace converter {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr std::size_t kTitleLength = 35;
constexpr std::size_t kAuthorLength = 20;
constexpr std::size_t kGroupLength = 20;
constexpr std::size_t kDateLength = 8;
constexpr std::size_t kFontNameLength = 22;

constexpr std::uint8_t kDataTypeCharacter = 1;
constexpr std::uint8_t kFileTypeAnsi = 1;
// Flags: blink is blink (no iCE colours), 8-pixel letter spacing as the glyphs are drawn, and
// the legacy aspect ratio of a PC text screen on a 4:3 monitor.
constexpr std::uint8_t kFlags = 0x02 | 0x08;

// "CCYYMMDD" of a time, in local time: the date SAUCE readers show, as a file manager would.
std::string SauceDate(std::time_t time) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return "00000000";
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", (parts.tm_year + 1900) % 10000, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

bool Bright(std::uint8_t attr) {
  return console::ForegroundOf(attr) > 7;
}

// The SGR sequence for a PC attribute as classic ANSI viewers read it: reset, bold for a bright
// foreground, blink, then the ANSI numbers of the foreground and background base colours.
std::string AnsiSgr(std::uint8_t attr) {
  std::string sgr = std::string(console::kCsi) + "0";
  if (Bright(attr)) sgr += ";1";
  if (console::Blinks(attr)) sgr += ";5";
  sgr += ";3" + std::to_string(console::AnsiColourOfPc(console::ForegroundOf(attr)));
  sgr += ";4" + std::to_string(console::AnsiColourOfPc(console::BackgroundOf(attr))) + "m";
  return sgr;
}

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

// The cells of one row up to its last non-blank one; blanks on black need no colour change.
void AppendRow(std::string& out, const Canvas& canvas, int row, std::uint8_t& pen) {
  int last = 0;
  for (int column = 1; column <= Canvas::Columns(); ++column) {
    const console::Cell& cell = canvas.At(column, row);
    if (cell.ch != ' ' || console::BackgroundOf(cell.attr) != 0) last = column;
  }
  for (int column = 1; column <= last; ++column) {
    const console::Cell& cell = canvas.At(column, row);
    const bool blank_on_same_background =
        cell.ch == ' ' && console::BackgroundOf(cell.attr) == console::BackgroundOf(pen);
    if (cell.attr != pen && !blank_on_same_background) {
      out += AnsiSgr(cell.attr);
      pen = cell.attr;
    }
    out += static_cast<char>(cell.ch);
  }
}

}  // namespace

std::string_view SauceFontName(int rows) {
  return rows == 50 ? "IBM VGA50" : "IBM VGA";
}

std::string AnsiArt(const Canvas& canvas, const SauceFields& fields) {
  std::string out(console::kResetAttributes);
  std::uint8_t pen = console::kStartAttribute;
  for (int row = 1; row <= canvas.Rows(); ++row) {
    if (row > 1) out += "\r\n";
    AppendRow(out, canvas, row, pen);
  }
  out += console::kResetAttributes;
  const std::size_t data_size = out.size();
  out += kEndOfFile;
  out += SauceRecord(fields, canvas.Rows(), data_size);
  return out;
}

std::string SauceRecord(const SauceFields& fields, int rows, std::size_t data_size) {
  std::string record = "SAUCE00";
  AppendField(record, PrintableTitle(fields.title), kTitleLength, ' ');
  AppendField(record, "", kAuthorLength, ' ');
  AppendField(record, "", kGroupLength, ' ');
  AppendField(record, fields.date, kDateLength, ' ');
  AppendLittleEndian(record, static_cast<std::uint32_t>(data_size), 4);
  record += static_cast<char>(kDataTypeCharacter);
  record += static_cast<char>(kFileTypeAnsi);
  AppendLittleEndian(record, static_cast<std::uint32_t>(Canvas::Columns()), 2);
  AppendLittleEndian(record, static_cast<std::uint32_t>(rows), 2);
  AppendLittleEndian(record, 0, 2);
  AppendLittleEndian(record, 0, 2);
  record += '\0';  // no comment block
  record += static_cast<char>(kFlags);
  AppendField(record, SauceFontName(rows), kFontNameLength, '\0');
  return record;
}

std::string WriteAnsiArt(const WriteRequest& request) {
  return AnsiArt(request.canvas,
                 SauceFields{console::Utf8ToCp437(request.name, '?'), SauceDate(request.modified)});
}

}  // namespace converter
