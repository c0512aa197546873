#include "converter/formats/ansi_screen.h"

#include <algorithm>
#include <array>

#include "console/palette256.h"
#include "console/pc_colours.h"

namespace converter {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr char kEscape = 0x1B;
constexpr int kTabWidth = 8;
constexpr int kLargestParameter = 9999;
// The cursor goes no further down or right: far beyond any row or column kept, and no sum of
// moves overflows.
constexpr int kLowestRow = 1 << 20;
constexpr int kFarthestColumn = 1 << 20;

int Parameter(const std::vector<int>& parameters, std::size_t at, int fallback) {
  return at < parameters.size() && parameters[at] > 0 ? parameters[at] : fallback;
}

// The PC colour of ANSI colour `ansi` (0-7), its bright form when `bright`.
std::uint8_t PcOfAnsi(int ansi, bool bright) {
  return static_cast<std::uint8_t>(console::PcColourOfAnsi(ansi) | (bright ? 8 : 0));
}

// The sRGB colour of an entry of the 256-colour palette: the first 16 in the VGA colours.
std::uint32_t Palette256Colour(int index) {
  if (index < 16) return console::VgaColour(PcOfAnsi(index & 7, (index & 8) != 0));
  return console::Palette256Colour(index);
}

// The PC colour that the 256-colour text of the renderer and the converter gives each palette
// entry it uses (the lowest PC colour where two share one), and the nearest PC colour for every
// other entry.
std::uint8_t PcOfPalette256(int index) {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> pc{};
    for (int at = 0; at < 256; ++at)
      pc[static_cast<std::size_t>(at)] = NearestVgaColour(Palette256Colour(at));
    for (int colour = 15; colour >= 0; --colour) {
      pc[static_cast<std::size_t>(console::Palette256OfPc(colour))] =
          static_cast<std::uint8_t>(colour);
    }
    return pc;
  }();
  return table[static_cast<std::size_t>(index & 0xFF)];
}

std::uint32_t Channel(const std::vector<int>& parameters, std::size_t at) {
  return at < parameters.size() ? static_cast<std::uint32_t>(std::clamp(parameters[at], 0, 255))
                                : 0U;
}

}  // namespace

AnsiScreen::AnsiScreen(int kept_rows, int columns, WrapRule rule)
    : kept_rows_(std::min(kept_rows, kMostRows)),
      columns_(std::clamp(columns, 1, kMostColumns)),
      rule_(rule) {}

CellLook AnsiScreen::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kept_rows_) return CellLook{};
  return VgaLookOf(art_, art_.At(column, row));
}

ForeignCell* AnsiScreen::CellAt(int column, int row) {
  if (column < 1 || column > kColumns || column > columns_ || row < 1 || row > kept_rows_) {
    return nullptr;
  }
  return &art_.Cell(column, row);
}

ForeignCell AnsiScreen::CellOfPen(std::uint8_t glyph) const {
  ForeignCell cell;
  cell.glyph = glyph;
  cell.foreground = pen_.foreground;
  if (pen_.bold && cell.foreground < 8)
    cell.foreground = static_cast<std::uint8_t>(cell.foreground | 8);
  cell.background = pen_.background;
  cell.blinks = pen_.blink;
  if (ice_colours_ && cell.blinks) {
    cell.background = static_cast<std::uint8_t>(cell.background | 8);
    cell.blinks = false;
  }
  cell.foreground_is_rgb = pen_.foreground_is_rgb;
  cell.foreground_rgb = pen_.foreground_rgb;
  cell.background_is_rgb = pen_.background_is_rgb;
  cell.background_rgb = pen_.background_rgb;
  if (pen_.reverse) {
    std::swap(cell.foreground, cell.background);
    std::swap(cell.foreground_is_rgb, cell.background_is_rgb);
    std::swap(cell.foreground_rgb, cell.background_rgb);
  }
  return cell;
}

void AnsiScreen::NewLine() {
  row_ = std::min(kLowestRow, row_ + 1);
  column_ = 1;
  wrap_pending_ = false;
}

void AnsiScreen::Print(std::uint8_t glyph) {
  if (wrap_pending_) NewLine();
  if (column_ <= columns_) {
    if (ForeignCell* cell = CellAt(column_, row_)) *cell = CellOfPen(glyph);
    rows_used_ = std::max(rows_used_, row_);
  }
  if (column_ == columns_) {
    if (rule_ == WrapRule::kPc) {
      NewLine();
    } else {
      wrap_pending_ = true;
    }
  } else {
    column_ = std::min(kFarthestColumn, column_ + 1);
  }
}

void AnsiScreen::Erase(int from_column, int to_column, int row) {
  if (row > art_.Rows()) return;  // rows not yet written are blank already
  ForeignCell blank = CellOfPen(' ');
  blank.foreground = 7;
  blank.foreground_is_rgb = false;
  blank.blinks = false;
  for (int column = std::max(1, from_column); column <= std::min(to_column, kColumns); ++column) {
    if (ForeignCell* cell = CellAt(column, row)) *cell = blank;
  }
}

void AnsiScreen::EraseDisplay(int mode) {
  if (mode == 2) {
    // The whole screen: what was drawn is gone, and the art starts again at the top.
    art_.KeepRows(0);
    rows_used_ = 0;
    column_ = 1;
    row_ = 1;
    return;
  }
  const int last_row = std::min(art_.Rows(), kept_rows_);
  if (mode == 0) {
    Erase(column_, columns_, row_);
    for (int row = row_ + 1; row <= last_row; ++row) Erase(1, columns_, row);
  } else if (mode == 1) {
    for (int row = 1; row < row_ && row <= last_row; ++row) Erase(1, columns_, row);
    Erase(1, column_, row_);
  }
}

void AnsiScreen::SelectGraphicRendition(const std::vector<int>& parameters) {
  if (parameters.empty()) {
    pen_ = Pen{};
    return;
  }
  for (std::size_t at = 0; at < parameters.size(); ++at) {
    const int value = parameters[at];
    if (value == 0) {
      pen_ = Pen{};
    } else if (value == 1) {
      pen_.bold = true;
      pen_.foreground_is_rgb = false;
    } else if (value == 2 || value == 22) {
      pen_.bold = false;
    } else if (value == 5 || value == 6) {
      pen_.blink = true;
      pen_.background_is_rgb = false;
    } else if (value == 25) {
      pen_.blink = false;
    } else if (value == 7) {
      pen_.reverse = true;
      pen_.foreground_is_rgb = false;
      pen_.background_is_rgb = false;
    } else if (value == 27) {
      pen_.reverse = false;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = PcOfAnsi(value - 30, false);
      pen_.foreground_is_rgb = false;
    } else if (value == 39) {
      pen_.foreground = 7;
    } else if (value >= 40 && value <= 47) {
      pen_.background = PcOfAnsi(value - 40, false);
      pen_.background_is_rgb = false;
    } else if (value == 49) {
      pen_.background = 0;
    } else if (value >= 90 && value <= 97) {
      pen_.foreground = PcOfAnsi(value - 90, true);
      pen_.foreground_is_rgb = false;
    } else if (value >= 100 && value <= 107) {
      pen_.background = PcOfAnsi(value - 100, true);
      pen_.background_is_rgb = false;
    } else if ((value == 38 || value == 48) && at + 1 < parameters.size()) {
      std::uint8_t colour = 0;
      if (parameters[at + 1] == 5 && at + 2 < parameters.size()) {
        colour = PcOfPalette256(parameters[at + 2]);
        at += 2;
      } else if (parameters[at + 1] == 2 && at + 4 < parameters.size()) {
        colour = NearestVgaColour(Channel(parameters, at + 2) << 16 |
                                  Channel(parameters, at + 3) << 8 | Channel(parameters, at + 4));
        at += 4;
      } else {
        return;
      }
      if (value == 38) {
        pen_.foreground = colour;
        pen_.foreground_is_rgb = false;
      } else {
        pen_.background = colour;
        pen_.background_is_rgb = false;
      }
    }
  }
}

// ESC[1;R;G;Bt sets a 24-bit foreground, ESC[0;R;G;Bt a 24-bit background; a channel left out
// is 0. Each holds until an SGR sets that colour again.
void AnsiScreen::TrueColour(const std::vector<int>& parameters) {
  if (parameters.empty() || parameters[0] > 1) return;
  const std::uint32_t rgb =
      Channel(parameters, 1) << 16 | Channel(parameters, 2) << 8 | Channel(parameters, 3);
  if (parameters[0] == 1) {
    pen_.foreground_is_rgb = true;
    pen_.foreground_rgb = rgb;
  } else {
    pen_.background_is_rgb = true;
    pen_.background_rgb = rgb;
  }
}

void AnsiScreen::Sequence(char final_byte, const std::vector<int>& parameters, bool private_mode) {
  if (private_mode) return;
  const int last_column = rule_ == WrapRule::kPc ? kFarthestColumn : columns_;
  switch (final_byte) {
    case 'm':
      SelectGraphicRendition(parameters);
      return;
    case 't':
      TrueColour(parameters);
      return;
    case 'A':
      row_ = std::max(1, row_ - Parameter(parameters, 0, 1));
      break;
    case 'B':
      row_ = std::min(kLowestRow, row_ + Parameter(parameters, 0, 1));
      break;
    case 'C':
      column_ = std::min(kFarthestColumn, column_ + Parameter(parameters, 0, 1));
      if (column_ > columns_) {
        if (rule_ == WrapRule::kPc) {
          NewLine();
        } else {
          column_ = columns_;
        }
      }
      break;
    case 'D':
      column_ = std::max(1, std::min(column_, columns_) - Parameter(parameters, 0, 1));
      break;
    case 'H':
    case 'f':
      // A 0 is taken as 1, as terminals take it (the art was drawn on them): the first row or
      // column, not a place off the screen that swallows what follows.
      row_ = std::min(kLowestRow, Parameter(parameters, 0, 1));
      column_ = std::min(last_column, Parameter(parameters, 1, 1));
      break;
    case 'G':
      column_ = std::min(last_column, Parameter(parameters, 0, 1));
      break;
    case 's':
      saved_column_ = column_;
      saved_row_ = row_;
      break;
    case 'u':
      column_ = saved_column_;
      row_ = saved_row_;
      break;
    case 'K': {
      const int mode = Parameter(parameters, 0, 0);
      if (mode == 0) Erase(column_, columns_, row_);
      if (mode == 1) Erase(1, column_, row_);
      if (mode == 2) Erase(1, columns_, row_);
      break;
    }
    case 'J':
      EraseDisplay(Parameter(parameters, 0, 0));
      break;
    default:
      return;  // other sequences change nothing on the screen
  }
  wrap_pending_ = false;
}

void AnsiScreen::Play(std::string_view text, bool ice_colours) {
  ice_colours_ = ice_colours;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch == kEndOfFile) return;
    if (ch == '\r') {
      column_ = 1;
      wrap_pending_ = false;
    } else if (ch == '\n') {
      NewLine();
    } else if (ch == '\t') {
      const int stop = column_ + kTabWidth - (column_ - 1) % kTabWidth;
      column_ = std::min(stop, rule_ == WrapRule::kPc ? std::max(column_, columns_) : columns_);
    } else if (ch == kEscape && at + 1 < text.size() && text[at + 1] == '[') {
      // CSI: parameters, then one final byte from @ to ~.
      std::vector<int> parameters;
      bool private_mode = false;
      bool in_number = false;
      std::size_t end = at + 2;
      for (; end < text.size(); ++end) {
        const char byte = text[end];
        if (byte >= '0' && byte <= '9') {
          if (!in_number) parameters.push_back(0);
          in_number = true;
          parameters.back() = std::min(kLargestParameter, parameters.back() * 10 + (byte - '0'));
        } else if (byte == ';') {
          if (!in_number) parameters.push_back(0);
          in_number = false;
        } else if (byte == '?' || byte == '=' || byte == '>' || byte == '<') {
          private_mode = true;
        } else if ((byte >= '@' && byte <= '~') || byte < ' ') {
          break;  // the final byte; or a broken sequence, whose control byte is played alone
        }
      }
      if (end >= text.size()) return;
      if (text[end] >= '@' && text[end] <= '~') {
        Sequence(text[end], parameters, private_mode);
        at = end;
      } else {
        at = end - 1;
      }
    } else {
      Print(static_cast<std::uint8_t>(ch));
    }
  }
}

}  // namespace converter
