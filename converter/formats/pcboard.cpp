#include "converter/formats/pcboard.h"

#include <algorithm>
#include <string>
#include <utility>

#include "console/pc_colours.h"
#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"

namespace converter {
namespace {

// How far into a file its first @X code is looked for.
constexpr std::size_t kRecognisedWithin = 256;
constexpr std::size_t kLongestColumn = 4;

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The SGR of a PC attribute: bold for a bright foreground, blink for the background's top bit.
std::string SgrOfAttribute(int attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x0F;
  std::string sgr = "\x1b[0";
  if (foreground > 7) sgr += ";1";
  if (background > 7) sgr += ";5";
  sgr += ";3" + std::to_string(console::AnsiColourOfPc(foreground));
  sgr += ";4" + std::to_string(console::AnsiColourOfPc(background)) + "m";
  return sgr;
}

}  // namespace

std::string AnsiOfPcBoard(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("@X") && rest.size() >= 4 && HexDigit(rest[2]) >= 0 &&
        HexDigit(rest[3]) >= 0) {
      out += SgrOfAttribute(HexDigit(rest[2]) << 4 | HexDigit(rest[3]));
      at += 3;
    } else if (rest.starts_with("@CLS@")) {
      out += "\x1b[2J";
      at += 4;
    } else if (rest.starts_with("@PAUSE@")) {
      at += 6;
    } else if (rest.starts_with("@POS:")) {
      const std::size_t end = rest.find('@', 5);
      const std::string_view digits =
          end == std::string_view::npos ? std::string_view() : rest.substr(5, end - 5);
      if (!digits.empty() && digits.size() <= kLongestColumn &&
          std::all_of(digits.begin(), digits.end(),
                      [](char ch) { return ch >= '0' && ch <= '9'; })) {
        out += "\x1b[" + std::string(digits) + "G";
        at += end;
      } else {
        out += text[at];
      }
    } else {
      out += text[at];
    }
  }
  return out;
}

bool RecognisesPcBoard(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              std::min(bytes.size(), kRecognisedWithin));
  const std::size_t code = text.find("@X");
  if (code == std::string_view::npos || code + 4 > text.size()) return false;
  return HexDigit(text[code + 2]) >= 0 && HexDigit(text[code + 3]) >= 0 &&
         text.substr(0, code).find('\x1b') == std::string_view::npos;
}

ArtRead PcBoardArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const std::string ansi = AnsiOfPcBoard(
      std::string_view(reinterpret_cast<const char*>(file.data()), TextEnd(file, data_end)));
  const int columns = sauce.columns > 0 ? sauce.columns : AnsiScreen::kColumns;
  AnsiScreen screen(AnsiScreen::kMostRows, columns);
  screen.Play(ansi, sauce.ice_colours);
  const int source_rows = sauce.present && sauce.rows > 0 ? sauce.rows : screen.RowsUsed();
  return ArtRead{.columns = screen.Columns(),
                 .source_rows = source_rows,
                 .whole_rows = screen.RowsUsed(),
                 .sauce = sauce,
                 .art = std::move(screen).TakeArt()};
}

std::vector<std::uint8_t> ReadPcBoard(const ReadRequest& request) {
  return PictureOfArt(PcBoardArt(request.bytes), request);
}

}  // namespace converter
