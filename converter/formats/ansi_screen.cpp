#include "converter/formats/ansi_screen.h"

#include <algorithm>
#include <array>
#include <limits>

#include "console/palette256.h"
#include "console/pc_colours.h"
#include "converter/matching/colour_error.h"

namespace converter {
namespace {

constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kCommentLineSize = 64;
constexpr char kEndOfFile = 0x1A;
constexpr char kEscape = 0x1B;
constexpr int kTabWidth = 8;
constexpr int kLargestParameter = 9999;
// The cursor goes no further down: far below any row kept, and no sum of moves overflows.
constexpr int kLowestRow = 1 << 20;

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

}  // namespace

std::uint8_t NearestVgaColour(std::uint32_t rgb) {
  for (int colour = 0; colour < 16; ++colour) {
    if (console::VgaColour(colour) == rgb) return static_cast<std::uint8_t>(colour);
  }
  const Oklab wanted = OklabOf(rgb);
  std::uint8_t best = 0;
  float best_error = std::numeric_limits<float>::max();
  for (int colour = 0; colour < 16; ++colour) {
    const float error = ColourError(wanted, OklabOf(console::VgaColour(colour)));
    if (error < best_error) {
      best_error = error;
      best = static_cast<std::uint8_t>(colour);
    }
  }
  return best;
}

SauceInfo ReadSauce(std::span<const std::uint8_t> bytes, std::size_t& data_end) {
  SauceInfo sauce;
  data_end = bytes.size();
  if (bytes.size() >= kSauceSize) {
    const std::size_t start = bytes.size() - kSauceSize;
    const std::string_view id(reinterpret_cast<const char*>(bytes.data() + start), 7);
    if (id == "SAUCE00") {
      const auto word = [&](std::size_t at) {
        return static_cast<int>(bytes[start + at]) | static_cast<int>(bytes[start + at + 1]) << 8;
      };
      sauce.present = true;
      sauce.columns = word(96);
      sauce.rows = word(98);
      sauce.ice_colours = (bytes[start + 105] & 0x01) != 0;
      data_end = start;
      const std::size_t comments = bytes[start + 104];
      const std::size_t block = 5 + comments * kCommentLineSize;
      if (comments > 0 && block <= start &&
          std::string_view(reinterpret_cast<const char*>(bytes.data() + start - block), 5) ==
              "COMNT") {
        data_end = start - block;
      }
    }
  }
  const auto* text = bytes.data();
  const auto* mark = std::find(text, text + data_end, static_cast<std::uint8_t>(kEndOfFile));
  data_end = static_cast<std::size_t>(mark - text);
  return sauce;
}

AnsiScreen::AnsiScreen(int kept_rows)
    : kept_rows_(kept_rows), cells_(static_cast<std::size_t>(kColumns * kept_rows)) {}

CellLook AnsiScreen::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kept_rows_) return CellLook{};
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

CellLook* AnsiScreen::CellAt(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kept_rows_) return nullptr;
  return &cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

CellLook AnsiScreen::LookOfPen(std::uint8_t glyph) const {
  std::uint8_t foreground = pen_.foreground;
  if (pen_.bold && foreground < 8) foreground = static_cast<std::uint8_t>(foreground | 8);
  std::uint8_t background = pen_.background;
  bool blinks = pen_.blink;
  if (ice_colours_ && blinks) {
    background = static_cast<std::uint8_t>(background | 8);
    blinks = false;
  }
  if (pen_.reverse) std::swap(foreground, background);
  return CellLook{glyph, foreground, background, blinks};
}

void AnsiScreen::NewLine() {
  row_ = std::min(kLowestRow, row_ + 1);
  column_ = 1;
  wrap_pending_ = false;
}

// A glyph at the cursor. After the 80th column the cursor waits there: the next glyph goes to
// the start of the next row, but a line end that follows makes no empty row.
void AnsiScreen::Print(std::uint8_t glyph) {
  if (wrap_pending_) NewLine();
  if (CellLook* cell = CellAt(column_, row_)) *cell = LookOfPen(glyph);
  rows_used_ = std::max(rows_used_, row_);
  if (column_ == kColumns) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

void AnsiScreen::Erase(int from_column, int to_column, int row) {
  for (int column = from_column; column <= to_column; ++column) {
    if (CellLook* cell = CellAt(column, row))
      *cell = CellLook{' ', 7, LookOfPen(' ').background, false};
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
    } else if (value == 2 || value == 22) {
      pen_.bold = false;
    } else if (value == 5 || value == 6) {
      pen_.blink = true;
    } else if (value == 25) {
      pen_.blink = false;
    } else if (value == 7) {
      pen_.reverse = true;
    } else if (value == 27) {
      pen_.reverse = false;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = PcOfAnsi(value - 30, false);
    } else if (value == 39) {
      pen_.foreground = 7;
    } else if (value >= 40 && value <= 47) {
      pen_.background = PcOfAnsi(value - 40, false);
    } else if (value == 49) {
      pen_.background = 0;
    } else if (value >= 90 && value <= 97) {
      pen_.foreground = PcOfAnsi(value - 90, true);
    } else if (value >= 100 && value <= 107) {
      pen_.background = PcOfAnsi(value - 100, true);
    } else if ((value == 38 || value == 48) && at + 1 < parameters.size()) {
      std::uint8_t colour = 0;
      if (parameters[at + 1] == 5 && at + 2 < parameters.size()) {
        colour = PcOfPalette256(parameters[at + 2]);
        at += 2;
      } else if (parameters[at + 1] == 2 && at + 4 < parameters.size()) {
        const auto channel = [&](std::size_t offset) {
          return static_cast<std::uint32_t>(std::clamp(parameters[at + offset], 0, 255));
        };
        colour = NearestVgaColour(channel(2) << 16 | channel(3) << 8 | channel(4));
        at += 4;
      } else {
        return;
      }
      (value == 38 ? pen_.foreground : pen_.background) = colour;
    }
  }
}

void AnsiScreen::Sequence(char final_byte, const std::vector<int>& parameters, bool private_mode) {
  if (private_mode) return;
  switch (final_byte) {
    case 'm':
      SelectGraphicRendition(parameters);
      return;
    case 'A':
      row_ = std::max(1, row_ - Parameter(parameters, 0, 1));
      break;
    case 'B':
      row_ = std::min(kLowestRow, row_ + Parameter(parameters, 0, 1));
      break;
    case 'C':
      column_ = std::min(kColumns, column_ + Parameter(parameters, 0, 1));
      break;
    case 'D':
      column_ = std::max(1, column_ - Parameter(parameters, 0, 1));
      break;
    case 'H':
    case 'f':
      row_ = Parameter(parameters, 0, 1);
      column_ = std::min(kColumns, Parameter(parameters, 1, 1));
      break;
    case 's':
      saved_column_ = column_;
      saved_row_ = row_;
      break;
    case 'u':
      column_ = saved_column_;
      row_ = saved_row_;
      break;
    case 'K':
      if (Parameter(parameters, 0, 0) == 0) Erase(column_, kColumns, row_);
      if (Parameter(parameters, 0, 0) == 1) Erase(1, column_, row_);
      if (Parameter(parameters, 0, 0) == 2) Erase(1, kColumns, row_);
      break;
    case 'J':
      if (Parameter(parameters, 0, 0) == 2) {
        for (int row = 1; row <= kept_rows_; ++row) Erase(1, kColumns, row);
        column_ = 1;
        row_ = 1;
      }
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
      for (int count = kTabWidth - (column_ - 1) % kTabWidth; count > 0 && column_ < kColumns;
           --count)
        ++column_;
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
