#include "converter/formats/ansi_art.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "console/sequences.h"

namespace converter {
namespace {

constexpr char kEndOfFile = 0x1A;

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
  SauceFields record = fields;
  record.rows = canvas.Rows();
  record.flags = kSauceFlagsOfPictures;
  record.font_name = SauceFontName(canvas.Rows());
  out += SauceRecord(record, data_size);
  return out;
}

std::string WriteAnsiArt(const WriteRequest& request) {
  SauceFields fields;
  fields.title = console::Utf8ToCp437(request.name, '?');
  fields.date = SauceDate(request.modified);
  return AnsiArt(request.canvas, fields);
}

}  // namespace converter
