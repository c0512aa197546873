// Diffing renderer of the emulated PC screen: two cell buffers compared, one output per frame.
#include "console/renderer.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "console/cp437.h"

namespace console {
namespace {

constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ANSI colour number of each of the eight PC base colours (PC 1 is blue, ANSI 1 red).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Levels of the 6 x 6 x 6 colour cube of the xterm 256-colour palette.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The mouse cursor of the PC driver in text modes: the attribute of the cell under it XOR 0x77.
constexpr std::uint8_t kMouseCursorMask = 0x77;
// White on red, for the notice that the terminal is too small.
constexpr std::uint8_t kNoticeAttribute = 0x4F;
// Largest terminal size taken seriously.
constexpr int kMaxTerminalSide = 10000;

std::uint32_t Palette256Colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = index - 16;
  const auto level = [](int at) {
    return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(at)]);
  };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

int ChannelDistance(std::uint32_t a, std::uint32_t b, int shift) {
  const int delta = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
  return delta * delta;
}

// Nearest palette entry of each PC colour, computed once.
int PaletteIndexOfPc(int colour) {
  static const std::array<int, 16> kIndices = [] {
    std::array<int, 16> indices{};
    for (std::size_t pc = 0; pc < indices.size(); ++pc) {
      indices[pc] = NearestPalette256(kVgaPalette[pc]);
    }
    return indices;
  }();
  return kIndices[static_cast<std::size_t>(colour & 15)];
}

// SGR parameters of a foreground (0-15) or background (0-7) colour.
std::string ColourParameters(int colour, bool background, ColourMode mode) {
  switch (mode) {
    case ColourMode::kTrueColour: {
      const std::uint32_t rgb = VgaColour(colour);
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ';' +
             std::to_string((rgb >> 8) & 0xFF) + ';' + std::to_string(rgb & 0xFF);
    }
    case ColourMode::kPalette256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(PaletteIndexOfPc(colour));
    case ColourMode::kAnsi16:
      break;
  }
  const int ansi = AnsiColourOfPc(colour);
  if (background) return std::to_string(40 + ansi);
  return std::to_string((colour & 8) != 0 ? 90 + ansi : 30 + ansi);
}

int Foreground(std::uint8_t attr) {
  return attr & 0x0F;
}
int Background(std::uint8_t attr) {
  return (attr >> 4) & 0x07;
}
bool Blinks(std::uint8_t attr) {
  return (attr & 0x80) != 0;
}

void AppendParameter(std::string& params, const std::string& parameter) {
  if (!params.empty()) params += ';';
  params += parameter;
}

void AppendGlyph(std::string& out, std::uint8_t code) {
  AppendUtf8(out, Cp437ToUnicode(code));
}

std::size_t GlyphBytes(std::uint8_t code) {
  const char32_t ch = Cp437ToUnicode(code);
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

// The first `limit` characters of UTF-8 text.
std::string CutToCharacters(std::string_view utf8, int limit) {
  std::size_t at = 0;
  for (int count = 0; count < limit && at < utf8.size(); ++count) {
    char32_t ch = 0;
    const std::size_t used = DecodeUtf8(utf8.substr(at), ch);
    at += used == 0 ? utf8.size() - at : used;
  }
  return std::string(utf8.substr(0, at));
}

int CharacterCount(std::string_view utf8) {
  int count = 0;
  for (const char ch : utf8) count += (static_cast<std::uint8_t>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// CSI sequence with one number, the number left out when it is 1 (the default).
std::string CsiWithCount(int count, char final_byte) {
  std::string text = "\x1b[";
  if (count != 1) text += std::to_string(count);
  text += final_byte;
  return text;
}

}  // namespace

ColourMode ColourModeFor(const char* term, const char* colorterm, const char* screen_session) {
  const std::string_view term_name = term != nullptr ? term : "";
  const bool in_screen =
      screen_session != nullptr && *screen_session != '\0' && term_name.starts_with("screen");
  const std::string_view colour_term = colorterm != nullptr && !in_screen ? colorterm : "";
  if (colour_term.find("truecolor") != std::string_view::npos ||
      colour_term.find("24bit") != std::string_view::npos) {
    return ColourMode::kTrueColour;
  }
  if (term_name.find("256color") != std::string_view::npos) return ColourMode::kPalette256;
  return ColourMode::kAnsi16;
}

std::uint32_t VgaColour(int colour) {
  return kVgaPalette[static_cast<std::size_t>(colour & 15)];
}

int AnsiColourOfPc(int colour) {
  return kAnsiOfPc[static_cast<std::size_t>(colour & 7)];
}

int NearestPalette256(std::uint32_t rgb) {
  int best = 16;
  int best_distance = std::numeric_limits<int>::max();
  for (int index = 16; index < 256; ++index) {
    const std::uint32_t candidate = Palette256Colour(index);
    const int distance = ChannelDistance(rgb, candidate, 16) + ChannelDistance(rgb, candidate, 8) +
                         ChannelDistance(rgb, candidate, 0);
    if (distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

std::string AttributeSgr(std::uint8_t attr, ColourMode mode) {
  std::string params = "0";
  AppendParameter(params, ColourParameters(Foreground(attr), false, mode));
  AppendParameter(params, ColourParameters(Background(attr), true, mode));
  if (Blinks(attr)) AppendParameter(params, "5");
  return "\x1b[" + params + "m";
}

std::string TooSmallNotice(int needed_rows, int columns, int rows) {
  return "Terminal zu klein: " + std::to_string(kColumns) + " × " + std::to_string(needed_rows) +
         " Zeichen nötig, jetzt " + std::to_string(columns) + " × " + std::to_string(rows) + ".";
}

Renderer::Renderer(ColourMode mode, int columns, int rows) : mode_(mode), columns_(1), rows_(1) {
  SetTerminalSize(columns, rows);
}

void Renderer::SetTerminalSize(int columns, int rows) {
  columns_ = std::clamp(columns, 1, kMaxTerminalSide);
  rows_ = std::clamp(rows, 1, kMaxTerminalSide);
  full_redraw_ = true;
}

Renderer::Shown& Renderer::ShownAt(int column, int row) {
  return shown_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

bool Renderer::Unchanged(const Model& model, const Overlay& overlay) const {
  return !full_redraw_ && model.Rows() == model_rows_ && model.Identity() == identity_ &&
         model.Generation() == generation_ && overlay == overlay_;
}

// The rows the frame compares: all of them after a redraw or for a model not drawn before, else
// those the model changed since the last frame and those the mouse cursor left or entered.
bool Renderer::RowToCompare(const Model& model, int row, bool every_row,
                            const Overlay& overlay) const {
  if (every_row || model.RowChangedAt(row) > generation_) return true;
  return overlay != overlay_ && (row == overlay.row || row == overlay_.row);
}

std::string Renderer::Frame(const Model& model) {
  Overlay overlay;
  if (model.MouseShown()) {
    overlay = Overlay{model.Mouse().x / 8 + 1, model.Mouse().y / 8 + 1};
  }
  std::string out;
  if (Unchanged(model, overlay)) return out;
  const bool every_row =
      full_redraw_ || model.Rows() != model_rows_ || model.Identity() != identity_;
  if (full_redraw_ || model.Rows() != model_rows_) BeginFullRedraw(out, model);
  const int drawn_columns = std::min(kColumns, columns_);
  const int drawn_rows = std::min(model.Rows(), TooSmall(model.Rows()) ? rows_ - 1 : rows_);
  for (int row = 1; row <= drawn_rows; ++row) {
    if (!RowToCompare(model, row, every_row, overlay)) continue;
    for (int column = 1; column <= drawn_columns; ++column) {
      Cell cell = model.At(column, row);
      if (column == overlay.column && row == overlay.row) cell.attr ^= kMouseCursorMask;
      const Shown& shown = ShownAt(column, row);
      if (!shown.known || shown.cell != cell) DrawCell(out, column, row, cell);
    }
  }
  PlaceCursor(out, model, drawn_rows);
  identity_ = model.Identity();
  generation_ = model.Generation();
  overlay_ = overlay;
  return out;
}

// Clears the terminal in its default colours and forgets what it showed.
void Renderer::BeginFullRedraw(std::string& out, const Model& model) {
  out += "\x1b[0m\x1b[2J";
  for (Shown& shown : shown_) shown.known = false;
  pen_known_ = false;
  cursor_known_ = false;
  full_redraw_ = false;
  model_rows_ = model.Rows();
  if (TooSmall(model_rows_)) DrawNotice(out, model_rows_);
}

// Draws one cell. A short gap after the cursor whose cells are known in the current pen is
// written over again when that takes fewer bytes than a cursor move.
void Renderer::DrawCell(std::string& out, int column, int row, const Cell& cell) {
  if (cursor_known_ && pen_known_ && row == cursor_row_ && column > cursor_column_ &&
      column - cursor_column_ <= 4) {
    std::size_t gap_bytes = 0;
    bool same_pen = true;
    for (int at = cursor_column_; at < column && same_pen; ++at) {
      const Shown& shown = ShownAt(at, row);
      same_pen = shown.known && shown.cell.attr == pen_;
      gap_bytes += GlyphBytes(shown.cell.ch);
    }
    const std::size_t move_bytes = CsiWithCount(column - cursor_column_, 'C').size();
    if (same_pen && gap_bytes <= move_bytes) {
      for (int at = cursor_column_; at < column; ++at) AppendGlyph(out, ShownAt(at, row).cell.ch);
      cursor_column_ = column;
    }
  }
  MoveTo(out, column, row);
  SetPen(out, cell.attr);
  AppendGlyph(out, cell.ch);
  ShownAt(column, row) = Shown{cell, true};
  // After the terminal's last column the cursor waits to wrap: its position is not certain.
  cursor_column_ = column + 1;
  cursor_known_ = column < columns_;
}

// Moves the terminal cursor by the shortest of the sequences that reach the cell.
void Renderer::MoveTo(std::string& out, int column, int row) {
  if (cursor_known_ && column == cursor_column_ && row == cursor_row_) return;
  std::string best = "\x1b[";
  if (row != 1 || column != 1) best += std::to_string(row);
  if (column != 1) best += ';' + std::to_string(column);
  best += 'H';
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (cursor_known_ && row == cursor_row_) {
    if (column == 1) consider("\r");
    if (column > cursor_column_) consider(CsiWithCount(column - cursor_column_, 'C'));
    if (column < cursor_column_) consider(CsiWithCount(cursor_column_ - column, 'D'));
  } else if (cursor_known_ && row > cursor_row_) {
    // Line feeds never scroll here: the target row lies on the terminal.
    if (column == 1 && row == cursor_row_ + 1) consider("\r\n");
    if (column == cursor_column_) consider(CsiWithCount(row - cursor_row_, 'B'));
  }
  out += best;
  cursor_known_ = true;
  cursor_column_ = column;
  cursor_row_ = row;
}

// Sets the terminal's pen to a PC attribute, sending only what differs from the current pen.
void Renderer::SetPen(std::string& out, std::uint8_t attr) {
  if (pen_known_ && attr == pen_) return;
  if (!pen_known_) {
    out += AttributeSgr(attr, mode_);
  } else {
    std::string params;
    if (Foreground(attr) != Foreground(pen_)) {
      AppendParameter(params, ColourParameters(Foreground(attr), false, mode_));
    }
    if (Background(attr) != Background(pen_)) {
      AppendParameter(params, ColourParameters(Background(attr), true, mode_));
    }
    if (Blinks(attr) != Blinks(pen_)) AppendParameter(params, Blinks(attr) ? "5" : "25");
    out += "\x1b[" + params + "m";
  }
  pen_known_ = true;
  pen_ = attr;
}

// The notice on the last terminal row, cut to the terminal's width, the rest of the row cleared.
void Renderer::DrawNotice(std::string& out, int needed_rows) {
  MoveTo(out, 1, rows_);
  SetPen(out, kNoticeAttribute);
  const std::string notice = TooSmallNotice(needed_rows, columns_, rows_);
  const std::string shown = CutToCharacters(notice, columns_);
  out += shown;
  out += "\x1b[0m";
  // A notice that fills the row leaves the cursor on the last column, which a clear would erase.
  if (CharacterCount(shown) < columns_) {
    out += "\x1b[K";
  }
  pen_known_ = false;
  cursor_known_ = false;
}

// Shows the text cursor at the model's cursor, or hides it when that cell is not on the terminal.
void Renderer::PlaceCursor(std::string& out, const Model& model, int drawn_rows) {
  const int column = model.CursorColumn();
  const int row = model.CursorRow();
  const bool visible = column <= std::min(kColumns, columns_) && row <= drawn_rows;
  if (visible) {
    MoveTo(out, column, row);
    if (cursor_visible_ != 1) out += "\x1b[?25h";
  } else if (cursor_visible_ != 0) {
    out += "\x1b[?25l";
  }
  cursor_visible_ = visible ? 1 : 0;
}

}  // namespace console
