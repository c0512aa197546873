// Diffing renderer of the emulated PC screen: two cell buffers compared, one output per frame.
#include "console/renderer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "console/sequences.h"

namespace console {

namespace {

// Decimal digits of a number that is not negative.
std::size_t Digits(int number) {
  if (number < 10) return 1;
  if (number < 100) return 2;
  std::size_t digits = 3;
  for (number /= 1000; number > 0; number /= 10) ++digits;
  return digits;
}

// The decimal digits of 0 to 99, two for each.
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (std::size_t number = 0; number < 100; ++number) {
    digits[2 * number] = static_cast<char>('0' + number / 10);
    digits[2 * number + 1] = static_cast<char>('0' + number % 10);
  }
  return digits;
}();

// The start of a CSI sequence with one number below kTabledCounts, the number left out when it
// is 1 (the default): its bytes and their number, stored as one word. Cursor steps along a row
// take one store and no decision on the number's digits.
struct CsiStart {
  std::array<char, 7> bytes{};
  std::uint8_t size = 0;
};
constexpr int kTabledCounts = 100;
constexpr std::array<CsiStart, kTabledCounts> kCsiStarts = [] {
  std::array<CsiStart, kTabledCounts> starts{};
  for (int count = 0; count < kTabledCounts; ++count) {
    CsiStart& start = starts[static_cast<std::size_t>(count)];
    std::size_t size = 0;
    start.bytes[size++] = kCsi[0];
    start.bytes[size++] = kCsi[1];
    if (count >= 10) start.bytes[size++] = static_cast<char>('0' + count / 10);
    if (count != 1) start.bytes[size++] = static_cast<char>('0' + count % 10);
    start.size = static_cast<std::uint8_t>(size);
  }
  return starts;
}();

}  // namespace

// Bytes put together in place (a row's cells with their cursor moves and pens, or one escape
// sequence), to go into the frame in one piece. A cell takes at most kCellBudget bytes: a gap of
// four glyphs, a cursor move, a full 24-bit pen and its glyph. The writes are not checked against
// the buffer's end in optimised builds, which that budget keeps them within; debug, sanitizer and
// fuzzing builds check every one (ZK_CHECK_BOUNDS) and abort where the budget is wrong. Glyphs
// and colour parameters are stored as words of a fixed size, of which only their own bytes
// count; the room after the budget takes what such a store writes beyond them.
class Renderer::Sequence {
 public:
  static constexpr std::size_t kCellBudget = 96;

  void Add(char ch) {
    Reserve(1);
    text_[size_++] = ch;
  }
  void Add(std::string_view part) {
    Reserve(part.size());
    std::copy(part.begin(), part.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += part.size();
  }
  void AddNumber(int number) {
    Reserve(kIntDigits);
    size_ = static_cast<std::size_t>(PutNumber(End(), number) - text_.data());
  }
  std::string_view View() const { return {text_.data(), size_}; }
  void Clear() { size_ = 0; }

  // Where the next byte goes, with room for `bytes` more checked there (ZK_CHECK_BOUNDS), and
  // the end of what has been put there since.
  char* End(std::size_t bytes = 0) {
    Reserve(bytes);
    return text_.data() + size_;
  }
  void EndAt(const char* end) { size_ = static_cast<std::size_t>(end - text_.data()); }
  // Checks (ZK_CHECK_BOUNDS) that there is room for `bytes` more at `at`, a place in the text.
  void CheckRoom([[maybe_unused]] const char* at, [[maybe_unused]] std::size_t bytes) const {
#if ZK_CHECK_BOUNDS
    if (bytes > kBudget - static_cast<std::size_t>(at - text_.data())) {
      std::fprintf(stderr, "renderer: %zu bytes more than a sequence holds\n",
                   bytes - (kBudget - static_cast<std::size_t>(at - text_.data())));
      std::abort();
    }
#endif
  }

  // The writes by pointer: each gives where the next byte goes.
  static char* PutNumber(char* at, int number) {
    // Rows and columns, nearly all the numbers sent, take one or two digits.
    if (number < 10) {
      *at = static_cast<char>('0' + number);
      return at + 1;
    }
    if (number < 100) {
      std::memcpy(at, &kTwoDigits[static_cast<std::size_t>(2 * number)], 2);
      return at + 2;
    }
    char* const end = at + Digits(number);
    for (char* digit = end; digit > at; number /= 10) {
      *--digit = static_cast<char>('0' + number % 10);
    }
    return end;
  }
  // A CSI sequence with one number, left out when it is 1 (the default), and its final byte.
  static char* PutCsi(char* at, int count, char final_byte) {
    if (count < kTabledCounts) {
      const CsiStart& csi_start = kCsiStarts[static_cast<std::size_t>(count)];
      static_assert(sizeof csi_start == 8);
      std::memcpy(at, &csi_start, sizeof csi_start);
      at += csi_start.size;
      *at = final_byte;
      return at + 1;
    }
    at[0] = kCsi[0];
    at[1] = kCsi[1];
    at += 2;
    if (count != 1) at = PutNumber(at, count);
    *at = final_byte;
    return at + 1;
  }
  // A glyph, its four bytes stored whole.
  static char* PutGlyph(char* at, std::uint8_t code) {
    const Utf8Glyph& glyph = kCp437Utf8[code];
    static_assert(sizeof glyph == 4);
    std::memcpy(at, &glyph, sizeof glyph);
    return at + glyph.size;
  }
  // A colour's parameters, copied whole.
  static char* PutParameter(char* at, const Parameter& parameter) {
    std::memcpy(at, parameter.text.data(), parameter.text.size());
    return at + parameter.size;
  }

 private:
  // Where the writes are checked: aborts when `bytes` more would pass the budgeted end.
  void Reserve([[maybe_unused]] std::size_t bytes) const {
#if ZK_CHECK_BOUNDS
    if (bytes > kBudget - size_) {
      std::fprintf(stderr, "renderer: %zu bytes more than a sequence holds\n",
                   bytes - (kBudget - size_));
      std::abort();
    }
#endif
  }

  static constexpr std::size_t kIntDigits = 10;
  static constexpr std::size_t kBudget = kCellBudget * kColumns;
  std::array<char, kBudget + sizeof(Parameter::text)> text_;
  std::size_t size_ = 0;
};

namespace {

// The mouse cursor of the PC driver in text modes: the attribute of the cell under it XOR 0x77.
constexpr std::uint8_t kMouseCursorMask = 0x77;
// White on red, for the notice that the terminal is too small.
constexpr std::uint8_t kNoticeAttribute = 0x4F;
// The room a full frame's buffer is given at once, in bytes a cell.
constexpr std::size_t kFrameBytesOfCell = 12;
// Largest terminal size taken seriously.
constexpr int kMaxTerminalSide = 10000;

// Adds the SGR parameters of a foreground (0-15) or background (0-7) colour.
void AddColour(Renderer::Sequence& out, int colour, bool background, ColourMode mode) {
  switch (mode) {
    case ColourMode::kTrueColour: {
      const std::uint32_t rgb = VgaColour(colour);
      out.Add(background ? "48;2;" : "38;2;");
      out.AddNumber(static_cast<int>(rgb >> 16));
      out.Add(';');
      out.AddNumber(static_cast<int>((rgb >> 8) & 0xFF));
      out.Add(';');
      out.AddNumber(static_cast<int>(rgb & 0xFF));
      return;
    }
    case ColourMode::kPalette256:
      out.Add(background ? "48;5;" : "38;5;");
      out.AddNumber(Palette256OfPc(colour));
      return;
    case ColourMode::kAnsi16:
      break;
  }
  const int ansi = AnsiColourOfPc(colour);
  out.AddNumber(background ? 40 + ansi : (colour & 8) != 0 ? 90 + ansi : 30 + ansi);
}

std::size_t GlyphBytes(std::uint8_t code) {
  return kCp437Utf8[code].size;
}

// True for the codes whose glyph is a blank.
bool IsBlank(std::uint8_t code) {
  return static_cast<bool>(static_cast<int>(code == ' ') | static_cast<int>(code == 0) |
                           static_cast<int>(code == 0xFF));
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

// Bytes of a CSI sequence with one number, the number left out when it is 1 (the default).
std::size_t CsiBytes(int count) {
  if (count < kTabledCounts)
    return kCsiStarts[static_cast<std::size_t>(count)].size + std::size_t{1};
  return kCsi.size() + 1 + Digits(count);
}

// What a row's changes say about the two orders of drawing them: the runs of one attribute, and
// the fewest bytes that drawing left to right can take: every glyph, and at the start of every
// run but the first a pen change, of at least a colour's parameters (`colour_bytes`, the
// shortest) where a colour changes, else of the blink. Each change is looked at without a
// decision.
struct RowRuns {
  int runs;
  std::size_t in_order_floor;
};
template <typename Changes>
RowRuns AttributeRuns(const Changes& changes, int count, std::size_t colour_bytes) {
  if (count == 0) return {0, 0};
  constexpr std::size_t kBlinkOnlyBytes = kCsi.size() + 2;  // "\x1b[5m"
  std::uint8_t previous = changes[0].cell.attr;
  int runs = 1;
  int colour_runs = 0;  // the runs after the first that change a colour
  std::size_t glyph_bytes = GlyphBytes(changes[0].cell.ch);
  for (int at = 1; at < count; ++at) {
    const Cell cell = changes[static_cast<std::size_t>(at)].cell;
    const auto difference = static_cast<unsigned>(cell.attr ^ previous);
    runs += static_cast<int>(difference != 0);
    colour_runs += static_cast<int>((difference & (kForegroundBits | kBackgroundBits)) != 0);
    glyph_bytes += GlyphBytes(cell.ch);
    previous = cell.attr;
  }
  const std::size_t floor =
      glyph_bytes + static_cast<std::size_t>(colour_runs) * (kCsi.size() + 1 + colour_bytes) +
      static_cast<std::size_t>(runs - 1 - colour_runs) * kBlinkOnlyBytes;
  return {runs, floor};
}

// Fewer runs than this cannot have an attribute come back after another one.
constexpr int kFewestRunsComingBack = 3;

// A cell's two bytes as one number, to compare cells without a decision for each byte.
std::uint16_t CellBits(const Cell& cell) {
  static_assert(sizeof(Cell) == sizeof(std::uint16_t));
  return std::bit_cast<std::uint16_t>(cell);
}

// Cells of a word, and words compared at a time, in a row the terminal shows in full.
constexpr int kCellsOfWord = 4;
constexpr int kCellsCompared = 4 * kCellsOfWord;

// The bits by which the word of cells at `a` differs from that at `b`.
std::uint64_t WordDifference(const Cell* a, const Cell* b) {
  static_assert(sizeof(Cell) == 2 && kCellsOfWord * sizeof(Cell) == sizeof(std::uint64_t));
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  std::memcpy(&left, a, sizeof left);
  std::memcpy(&right, b, sizeof right);
  return left ^ right;
}

// True when the kCellsCompared cells at `a` and at `b` are the same.
bool SameCells(const Cell* a, const Cell* b) {
  std::uint64_t difference = 0;
  for (int word = 0; word < kCellsCompared; word += kCellsOfWord) {
    difference |= WordDifference(a + word, b + word);
  }
  return difference == 0;
}

}  // namespace

std::string AttributeSgr(std::uint8_t attr, ColourMode mode) {
  Renderer::Sequence sgr;
  sgr.Add(kCsi);
  sgr.Add("0;");
  AddColour(sgr, ForegroundOf(attr), false, mode);
  sgr.Add(';');
  AddColour(sgr, BackgroundOf(attr), true, mode);
  if (Blinks(attr)) sgr.Add(";5");
  sgr.Add('m');
  return std::string(sgr.View());
}

bool RowHoldsAnything(const Model& model, int row) {
  const Cell* cells = model.RowCells(row);
  return std::any_of(cells, cells + kColumns, [](const Cell& cell) {
    return !IsBlank(cell.ch) || BackgroundOf(cell.attr) != 0;
  });
}

std::string TooSmallNotice(int needed_rows, int columns, int rows) {
  return "Terminal zu klein: " + std::to_string(kColumns) + " × " + std::to_string(needed_rows) +
         " Zeichen nötig, jetzt " + std::to_string(columns) + " × " + std::to_string(rows) + ".";
}

Renderer::Renderer(ColourMode mode, int columns, int rows) : mode_(mode) {
  const auto parameter = [mode](int colour, bool background) {
    Sequence text;
    AddColour(text, colour, background, mode);
    Parameter result;
    std::copy(text.View().begin(), text.View().end(), result.text.begin());
    result.size = static_cast<std::uint8_t>(text.View().size());
    return result;
  };
  for (std::size_t colour = 0; colour < foreground_.size(); ++colour) {
    foreground_[colour] = parameter(static_cast<int>(colour), false);
  }
  for (std::size_t colour = 0; colour < background_.size(); ++colour) {
    background_[colour] = parameter(static_cast<int>(colour), true);
  }
  const auto shorter = [](const Parameter& a, const Parameter& b) { return a.size < b.size; };
  shortest_colour_ =
      std::min(std::min_element(foreground_.begin(), foreground_.end(), shorter)->size,
               std::min_element(background_.begin(), background_.end(), shorter)->size);
  SetTerminalSize(columns, rows);
}

void Renderer::SetTerminalSize(int columns, int rows) {
  columns_ = std::clamp(columns, 1, kMaxTerminalSide);
  rows_ = std::clamp(rows, 1, kMaxTerminalSide);
  full_redraw_ = true;
}

bool Renderer::Unchanged(const Model& model, const Overlay& overlay) const {
  return !full_redraw_ && model.Rows() == model_rows_ && model.Identity() == identity_ &&
         model.Generation() == generation_ && overlay == overlay_;
}

std::string Renderer::Frame(const Model& model) {
  std::string out;
  Frame(model, out);
  return out;
}

void Renderer::Frame(const Model& model, std::string& out) {
  out.clear();
  Overlay overlay;
  if (model.MouseShown()) {
    overlay = Overlay{CellOfMouseUnits(model.Mouse().x), CellOfMouseUnits(model.Mouse().y)};
  }
  if (Unchanged(model, overlay)) return;
  // The notice comes, goes or names other rows: everything is drawn again around it. Where the
  // terminal has room for the whole screen and showed no notice, there is nothing to look at.
  if (columns_ < kColumns || rows_ < model.Rows() || too_small_) {
    const int needed = RowsNeeded(model);
    const bool too_small = columns_ < kColumns || needed > rows_;
    if (too_small != too_small_ || (too_small && needed != notice_rows_)) full_redraw_ = true;
    too_small_ = too_small;
    notice_rows_ = needed;
  }
  const bool every_row =
      full_redraw_ || model.Rows() != model_rows_ || model.Identity() != identity_;
  // A frame of the whole screen takes a few bytes a cell, up to about 12 for a picture of mixed
  // colours in 256 colours: room for them at once saves growing the buffer, a copy of what it
  // holds and the pages of the buffer given up. Room not written to costs no page.
  if (every_row) out.reserve(static_cast<std::size_t>(model.Rows()) * kColumns * kFrameBytesOfCell);
  if (full_redraw_ || model.Rows() != model_rows_) BeginFullRedraw(out, model);
  const int drawn_columns = std::min(kColumns, columns_);
  const int drawn_rows = DrawnRows(model.Rows());
  // The rows compared: all of them after a redraw or for a model not drawn before, else those
  // the model changed since the last frame and those the mouse cursor left or entered.
  const bool overlay_moved = overlay != overlay_;
  const int overlay_row = overlay_moved ? overlay.row : 0;
  const int overlay_left_row = overlay_moved ? overlay_.row : 0;
  const std::uint64_t changed = every_row ? RowBits(drawn_rows) : ChangedRows(model, drawn_rows);
  const std::uint64_t compared =
      changed | RowBit(overlay_row, drawn_rows) | RowBit(overlay_left_row, drawn_rows);
  RowChanges& changes = changes_;
  for (std::uint64_t left = compared; left != 0; left &= left - 1) {
    const int row = std::countr_zero(left) + 1;
    // A known row the model left alone since the last frame differs at most where the mouse
    // cursor left it or entered it.
    const bool mouse_only =
        (changed & (left & (0 - left))) == 0 && row_known_[static_cast<std::size_t>(row - 1)];
    const int count = mouse_only ? CompareMouseCells(model, row, overlay, drawn_columns, changes)
                                 : CompareRow(model, row, row == overlay.row ? overlay.column : 0,
                                              drawn_columns, changes);
    if (count > 0) DrawRow(out, row, changes, count);
    if (!row_known_[static_cast<std::size_t>(row - 1)]) {
      const auto first = known_.begin() + static_cast<std::ptrdiff_t>(IndexOf(1, row));
      row_known_[static_cast<std::size_t>(row - 1)] =
          std::all_of(first, first + kColumns, std::identity{});
    }
  }
  PlaceCursor(out, model, drawn_rows);
  identity_ = model.Identity();
  generation_ = model.Generation();
  overlay_ = overlay;
  // The model's damage record starts again at this frame, for the next one.
  model.RowsChangedAfter(generation_);
}

// Of the rows below the terminal's; the terminal's last row where none holds anything.
int Renderer::LastRowHoldingAnything(const Model& model) const {
  for (int row = model.Rows(); row > rows_; --row) {
    if (RowHoldsAnything(model, row)) return row;
  }
  return rows_;
}

// The rows 1 to `rows` that the model changed since the last frame, bit row - 1 for a row.
std::uint64_t Renderer::ChangedRows(const Model& model, int rows) const {
  return model.RowsChangedAfter(generation_) & RowBits(rows);
}

// Collects the cells of a row that differ from what the terminal shows (all of them where it
// shows nothing known), the cell at `overlay_column` (0: none) with the mouse cursor's inversion;
// gives their number. In a row whose cells are all known, kCellsCompared cells are passed over at
// a time: most of a changed row is still what the terminal shows.
int Renderer::CompareRow(const Model& model, int row, int overlay_column, int drawn_columns,
                         RowChanges& changes) const {
  const Cell* cells = model.RowCells(row);
  const Cell* shown = &shown_[IndexOf(1, row)];
  const bool* known = &known_[IndexOf(1, row)];
  int count = 0;
  // Every cell is put at the end of the changes and kept there only where it differs: no
  // decision for each cell, whose outcome a picture decides.
  const auto compare = [&](int from, int to) {
    for (int at = from; at < to; ++at) {
      const auto bits = static_cast<std::uint16_t>(
          CellBits(cells[at]) ^ (at + 1 == overlay_column ? kMouseCursorMask << 8 : 0));
      Change& change = changes[static_cast<std::size_t>(count)];
      change.column = at + 1;
      change.cell = std::bit_cast<Cell>(bits);
      count += static_cast<int>(!known[at]) | static_cast<int>(CellBits(shown[at]) != bits);
    }
  };
  if (!row_known_[static_cast<std::size_t>(row - 1)]) {
    compare(0, drawn_columns);
    return count;
  }
  // Where the cells differ, or the mouse cursor is, a word at a time, then cell by cell; every
  // cell of the row is known. The mouse cursor's block and word are found once.
  const int overlay_at = overlay_column - 1;  // -1: none
  const int overlay_block = overlay_at < 0 ? -1 : overlay_at - overlay_at % kCellsCompared;
  const int overlay_word = overlay_at < 0 ? -1 : overlay_at - overlay_at % kCellsOfWord;
  const auto compare_word = [&](int word) {
    for (int at = word; at < word + kCellsOfWord; ++at) {
      const auto bits = static_cast<std::uint16_t>(CellBits(cells[at]) ^
                                                   (at == overlay_at ? kMouseCursorMask << 8 : 0));
      Change& change = changes[static_cast<std::size_t>(count)];
      change.column = at + 1;
      change.cell = std::bit_cast<Cell>(bits);
      count += static_cast<int>(CellBits(shown[at]) != bits);
    }
  };
  int at = 0;
  for (; at + kCellsCompared <= drawn_columns; at += kCellsCompared) {
    if (at != overlay_block && SameCells(cells + at, shown + at)) continue;
    for (int word = at; word < at + kCellsCompared; word += kCellsOfWord) {
      if (word == overlay_word || WordDifference(cells + word, shown + word) != 0) {
        compare_word(word);
      }
    }
  }
  compare(at, drawn_columns);
  return count;
}

// The changes of a row whose cells all are known and which the model did not change since the
// last frame: only the cells the mouse cursor left (shown inverted) or entered can differ.
int Renderer::CompareMouseCells(const Model& model, int row, const Overlay& overlay,
                                int drawn_columns, RowChanges& changes) const {
  const int left_column = overlay_.row == row ? overlay_.column : 0;
  const int entered_column = overlay.row == row ? overlay.column : 0;
  const Cell* cells = model.RowCells(row);
  const Cell* shown = &shown_[IndexOf(1, row)];
  int count = 0;
  const auto compare = [&](int column) {
    if (column < 1 || column > drawn_columns) return;
    Cell cell = cells[column - 1];
    if (column == entered_column) cell.attr ^= kMouseCursorMask;
    if (shown[column - 1] != cell) changes[static_cast<std::size_t>(count++)] = {column, cell};
  };
  compare(std::min(left_column, entered_column));
  if (left_column != entered_column) compare(std::max(left_column, entered_column));
  return count;
}

// Clears the terminal and forgets what it showed: in the attribute of the most blanks of the
// screen where the terminal erases in colour and that saves writing them, else in the terminal's
// default colours.
void Renderer::BeginFullRedraw(std::string& out, const Model& model) {
  known_.fill(false);
  row_known_.fill(false);
  terminal_.cursor_known = false;
  full_redraw_ = false;
  model_rows_ = model.Rows();
  const int drawn_rows = DrawnRows(model_rows_);
  const int blank_attr = CommonBlankAttribute(model, drawn_rows);
  if (blank_attr >= 0) {
    EraseInAttribute(out, model, drawn_rows, static_cast<std::uint8_t>(blank_attr));
  } else {
    out += kResetAttributes;
    out += kEraseScreen;
    terminal_.pen_state = PenState::kReset;
  }
  if (too_small_) DrawNotice(out, notice_rows_);
}

// The attribute of the most blank cells (without blink, which an erase does not give) on the
// drawn part of the screen, when an erase in it saves bytes; else -1. Only where nothing beyond
// the screen's columns shows, as those stay in the terminal's own colours.
int Renderer::CommonBlankAttribute(const Model& model, int drawn_rows) const {
  // Below this many blanks the longer pen sequence of the erase costs more than it saves.
  constexpr int kFewestBlanks = 40;
  if (!erases_in_colour_ || columns_ > kColumns) return -1;
  const int drawn_columns = std::min(kColumns, columns_);
  std::array<int, 256> blanks{};
  for (int row = 1; row <= drawn_rows; ++row) {
    const Cell* cells = model.RowCells(row);
    for (int at = 0; at < drawn_columns; ++at) {
      if (IsBlank(cells[at].ch)) ++blanks[cells[at].attr];
    }
  }
  int best = -1;
  int most = kFewestBlanks - 1;
  for (int attr = 0; attr < 0x80; ++attr) {
    if (blanks[static_cast<std::size_t>(attr)] > most) {
      best = attr;
      most = blanks[static_cast<std::size_t>(attr)];
    }
  }
  return best;
}

// Erases the terminal in `attr` and takes the blanks of the drawn rows in that attribute as
// shown, every other cell there as a space in it; the rows below the screen are erased again in
// the terminal's own colours.
void Renderer::EraseInAttribute(std::string& out, const Model& model, int drawn_rows,
                                std::uint8_t attr) {
  Sequence start;
  terminal_.pen_state = PenState::kUnknown;
  SetPen(start, attr);
  start.Add(kEraseScreen);
  if (!too_small_ && rows_ > drawn_rows) {
    MoveTo(start, 1, drawn_rows + 1);
    start.Add(kResetAttributes);
    start.Add(kEraseBelow);
    terminal_.pen_state = PenState::kReset;
  }
  out += start.View();
  const int drawn_columns = std::min(kColumns, columns_);
  const Cell erased{' ', attr};
  for (int row = 1; row <= drawn_rows; ++row) {
    const Cell* cells = model.RowCells(row);
    const std::size_t first = IndexOf(1, row);
    Cell* shown = &shown_[first];
    // A choice of values rather than of ways, which the compiler does for many cells at once.
    for (int at = 0; at < drawn_columns; ++at) {
      const Cell cell = cells[at];
      const bool kept = IsBlank(cell.ch) & (cell.attr == attr);
      shown[at].ch = kept ? cell.ch : erased.ch;
      shown[at].attr = attr;
    }
    std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(first), drawn_columns, true);
    // A row erased across the whole screen is known: it is compared a word of cells at a time.
    row_known_[static_cast<std::size_t>(row - 1)] = drawn_columns == kColumns;
  }
}

// The terminal's state while one row is drawn, in the two numbers that nearly every cell asks
// about: the cursor's column where it is known to stand on the row (else 0), and the attribute
// of the pen where it is set (else kNoPen). The rest of the state matters only to a move from
// elsewhere (the first cell, or a cell after the terminal's last column), which asks Now().
struct Renderer::RowState {
  static constexpr int kNoPen = 0x100;

  RowState(const TerminalState& terminal, int drawn_row)
      : before(terminal),
        row(drawn_row),
        cursor(terminal.cursor_known && terminal.row == drawn_row ? terminal.column : 0),
        pen(terminal.pen_state == PenState::kSet ? terminal.pen : kNoPen) {}

  PenState Pen() const { return pen != kNoPen ? PenState::kSet : before.pen_state; }
  // The whole state, as the old form has it.
  TerminalState Now() const {
    TerminalState now = before;
    now.pen_state = Pen();
    if (pen != kNoPen) now.pen = static_cast<std::uint8_t>(pen);
    if (last_column > 0 || cursor != 0) {
      now.cursor_known = cursor != 0;
      now.column = cursor != 0 ? cursor : last_column + 1;
      now.row = row;
    }
    return now;
  }
  // A cell drawn at `column` in `attr`. After the terminal's last column the cursor waits to
  // wrap: its position is not certain.
  void After(int column, std::uint8_t attr, int terminal_columns) {
    cursor = column < terminal_columns ? column + 1 : 0;
    last_column = column;
    pen = attr;
  }

  TerminalState before;
  int row;
  int cursor;
  int pen;
  int last_column = 0;  // of the last cell drawn, 0 before the first
};

// Draws the changes of one row left to right, or attribute by attribute when that takes fewer
// bytes: with the longer colour sequences of 256 and 24-bit colour, moving the cursor over the
// cells of other colours can cost less than changing the pen back and forth. The order likelier
// to win is drawn first and the other one only counted, up to the bytes of the first; the row is
// drawn again in the second order only where that count comes out lower. Either way the cells
// shown afterwards are the same, so drawing again needs only the terminal's state from before.
void Renderer::DrawRow(std::string& out, int row, const RowChanges& changes, int count) {
  Sequence bytes;
  const RowRuns row_runs = AttributeRuns(changes, count, shortest_colour_);
  const int runs = row_runs.runs;
  // Only where some attribute comes back after another one, there being more runs than
  // attributes, can drawing attribute by attribute need fewer pen changes.
  ChangeOrder order;
  const int attributes =
      runs >= kFewestRunsComingBack ? OrderByAttribute(changes, count, order) : runs;
  if (runs == attributes) {
    DrawCells<false>(bytes, row, changes, nullptr, count);
    out += bytes.View();
    return;
  }
  const TerminalState before = terminal_;
  // Each attribute more than once a run saves a pen change in the order by attribute.
  if (runs >= 2 * attributes) {
    const std::size_t by_attribute = DrawCells<true>(bytes, row, changes, &order, count);
    // A tie goes to the order left to right, as below. Where even the fewest bytes that order
    // can take are more, it need not be counted.
    if (row_runs.in_order_floor <= by_attribute &&
        InOrderBytes(before, row, changes, count, by_attribute) <= by_attribute) {
      terminal_ = before;
      bytes.Clear();
      DrawCells<false>(bytes, row, changes, nullptr, count);
    }
  } else {
    // Drawn by attribute, a short gap may be written over with what a cell showed before the
    // row was drawn: that is kept for a second drawing.
    const std::size_t first = IndexOf(1, row);
    std::array<Cell, kColumns> shown_before;
    std::array<bool, kColumns> known_before;
    std::copy_n(shown_.begin() + static_cast<std::ptrdiff_t>(first), kColumns,
                shown_before.begin());
    std::copy_n(known_.begin() + static_cast<std::ptrdiff_t>(first), kColumns,
                known_before.begin());
    DrawCells<false>(bytes, row, changes, nullptr, count);
    const std::size_t in_order = bytes.View().size();
    if (ByAttributeBytes(before, row, changes, order, count, in_order) < in_order) {
      terminal_ = before;
      std::copy(shown_before.begin(), shown_before.end(),
                shown_.begin() + static_cast<std::ptrdiff_t>(first));
      std::copy(known_before.begin(), known_before.end(),
                known_.begin() + static_cast<std::ptrdiff_t>(first));
      bytes.Clear();
      DrawCells<true>(bytes, row, changes, &order, count);
    }
  }
  out += bytes.View();
}

// Orders the changes attribute by attribute, each attribute's left to right: first the
// attribute of the pen, then by where each attribute first comes. `order` gets their indices;
// gives the number of attributes. The changes are counted into their attributes' groups, then
// placed: two passes without a decision per change.
int Renderer::OrderByAttribute(const RowChanges& changes, int count, ChangeOrder& order) const {
  // A row has at most kColumns attributes, so a byte numbers them.
  constexpr std::uint8_t kNoGroup = 0xFF;
  std::array<std::uint8_t, 256> group_of;
  group_of.fill(kNoGroup);
  std::array<std::uint8_t, kColumns> group_at;
  std::array<int, kColumns> sizes;
  int groups = 0;
  for (int at = 0; at < count; ++at) {
    std::uint8_t& group = group_of[changes[static_cast<std::size_t>(at)].cell.attr];
    if (group == kNoGroup) {
      group = static_cast<std::uint8_t>(groups);
      sizes[static_cast<std::size_t>(groups++)] = 0;
    }
    group_at[static_cast<std::size_t>(at)] = group;
    ++sizes[group];
  }
  const std::uint8_t pen_group =
      terminal_.pen_state == PenState::kSet ? group_of[terminal_.pen] : kNoGroup;
  std::array<int, kColumns> next_place;
  int placed = 0;
  if (pen_group != kNoGroup) {
    next_place[pen_group] = 0;
    placed = sizes[pen_group];
  }
  for (int group = 0; group < groups; ++group) {
    if (group == pen_group) continue;
    next_place[static_cast<std::size_t>(group)] = placed;
    placed += sizes[static_cast<std::size_t>(group)];
  }
  for (int at = 0; at < count; ++at) {
    order[static_cast<std::size_t>(next_place[group_at[static_cast<std::size_t>(at)]]++)] = at;
  }
  return groups;
}

// Draws the changes left to right, or in `order` (kOrdered): each cell with the cursor move and
// the pen it needs, a short gap after the cursor written over again where that is shorter than a
// cursor move. Gives the bytes written and, for each gap written over, those of the move it
// replaced less its own: the bytes ByAttributeBytes counts. Along the row (below its first) a
// step forward or back is the move ChooseMove gives; it is written without asking.
template <bool kOrdered>
std::size_t Renderer::DrawCells(Sequence& out, int row, const RowChanges& changes,
                                const ChangeOrder* order, int count) {
  RowState state(terminal_, row);
  Cell* const shown = &shown_[IndexOf(1, row)];
  bool* const known = &known_[IndexOf(1, row)];
  const int terminal_columns = columns_;
  char* const start = out.End();
  char* at = start;
  std::ptrdiff_t saved = 0;
  for (int next = 0; next < count; ++next) {
    const std::size_t index =
        kOrdered ? static_cast<std::size_t>((*order)[static_cast<std::size_t>(next)])
                 : static_cast<std::size_t>(next);
    const int column = changes[index].column;
    const Cell cell = changes[index].cell;
    out.CheckRoom(at, Sequence::kCellBudget);
    // A cell right after the last one, the most common one, needs no move.
    if (column != state.cursor) {
      const int cursor = state.cursor;
      if (cursor != 0 && row >= 2 && column > cursor) {
        const int distance = column - cursor;
        std::size_t gap = kNoGap;
        if (GapMayStart(shown, known, cursor, distance, state.pen)) {
          gap = GapGlyphBytes(shown, known, cursor, column, static_cast<std::uint8_t>(state.pen));
        }
        if (gap != kNoGap) {
          saved +=
              static_cast<std::ptrdiff_t>(CsiBytes(distance)) - static_cast<std::ptrdiff_t>(gap);
          for (int over = cursor; over < column; ++over) {
            at = Sequence::PutGlyph(at, shown[over - 1].ch);
          }
        } else {
          at = Sequence::PutCsi(at, distance, 'C');
        }
      } else if (cursor != 0 && row >= 2 && column >= 2) {
        at = Sequence::PutCsi(at, cursor - column, 'D');
      } else {
        const MovedBytes moved = MoveFrom(at, state.Now(), column, row);
        at = moved.at;
        saved += moved.saved;
      }
    }
    if (cell.attr != state.pen) at = PutPen(at, state.Pen(), state.pen, cell.attr);
    at = Sequence::PutGlyph(at, cell.ch);
    shown[column - 1] = cell;
    known[column - 1] = true;
    state.After(column, cell.attr, terminal_columns);
  }
  out.EndAt(at);
  if (count > 0) terminal_ = state.Now();
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at - start) + saved);
}

// The move to a cell from elsewhere than along its row: the shortest sequence, or a short gap
// written over again where that is no longer (then `saved` has the move's bytes less the gap's).
Renderer::MovedBytes Renderer::MoveFrom(char* at, const TerminalState& terminal, int column,
                                        int row) const {
  MovedBytes moved{at, 0};
  const bool step = terminal.cursor_known && row == terminal.row && column > terminal.column &&
                    row >= 2 && column >= 2;
  if (const std::size_t gap = GapBytes(terminal, column, row); gap != kNoGap) {
    const std::size_t move_bytes =
        step ? CsiBytes(column - terminal.column) : ChooseMove(terminal, column, row).bytes;
    moved.saved = static_cast<std::ptrdiff_t>(move_bytes) - static_cast<std::ptrdiff_t>(gap);
    for (int over = terminal.column; over < column; ++over) {
      moved.at = Sequence::PutGlyph(moved.at, shown_[IndexOf(over, row)].ch);
    }
  } else if (step) {
    moved.at = Sequence::PutCsi(at, column - terminal.column, 'C');
  } else {
    moved.at = PutMove(at, ChooseMove(terminal, column, row).move, terminal, column, row);
  }
  return moved;
}

// The bytes DrawCells writes left to right from the state `terminal`, counted without writing
// them; the count stops as soon as it exceeds `limit`, which is all the caller needs to know then.
std::size_t Renderer::InOrderBytes(TerminalState terminal, int row, const RowChanges& changes,
                                   int count, std::size_t limit) const {
  RowState state(terminal, row);
  const Cell* const shown = &shown_[IndexOf(1, row)];
  const bool* const known = &known_[IndexOf(1, row)];
  std::size_t bytes = 0;
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(at)];
    const int column = change.column;
    // A cell right after the last one needs no move and leaves no gap.
    if (column != state.cursor) {
      const int cursor = state.cursor;
      if (cursor != 0 && row >= 2 && column > cursor) {
        std::size_t gap = kNoGap;
        if (GapMayStart(shown, known, cursor, column - cursor, state.pen)) {
          gap = GapGlyphBytes(shown, known, cursor, column, static_cast<std::uint8_t>(state.pen));
        }
        bytes += gap != kNoGap ? gap : CsiBytes(column - cursor);
      } else if (cursor != 0 && row >= 2 && column >= 2) {
        bytes += CsiBytes(cursor - column);
      } else {
        const TerminalState now = state.Now();
        const std::size_t gap = GapBytes(now, column, row);
        bytes += gap != kNoGap ? gap : ChooseMove(now, column, row).bytes;
      }
    }
    bytes += PenBytes(state.Pen(), state.pen, change.cell.attr) + GlyphBytes(change.cell.ch);
    if (bytes > limit) return bytes;
    state.After(column, change.cell.attr, columns_);
  }
  return bytes;
}

// The most bytes DrawCells writes in `order` from the state `terminal`, counted without writing
// them (it may write over a short gap where that is shorter than the move counted here); the
// count stops as soon as it reaches `limit`, which is all the caller needs to know then.
std::size_t Renderer::ByAttributeBytes(TerminalState terminal, int row, const RowChanges& changes,
                                       const ChangeOrder& order, int count,
                                       std::size_t limit) const {
  RowState state(terminal, row);
  std::size_t bytes = 0;
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])];
    const int column = change.column;
    if (column != state.cursor) {
      const int cursor = state.cursor;
      if (cursor != 0 && row >= 2 && column >= 2) {
        bytes += CsiBytes(column > cursor ? column - cursor : cursor - column);
      } else {
        bytes += ChooseMove(state.Now(), column, row).bytes;
      }
    }
    bytes += PenBytes(state.Pen(), state.pen, change.cell.attr) + GlyphBytes(change.cell.ch);
    if (bytes >= limit) return bytes;
    state.After(column, change.cell.attr, columns_);
  }
  return bytes;
}

// The bytes of writing the cells between the cursor and `column` over again in the current
// pen, when that is no longer than a cursor move there and the cells are known in that pen;
// else kNoGap. The cursor stands a few cells to the left of `column`, its pen set (GapBytes).
std::size_t Renderer::GapGlyphBytes(const TerminalState& terminal, int column, int row) const {
  return GapGlyphBytes(&shown_[IndexOf(1, row)], &known_[IndexOf(1, row)], terminal.column, column,
                       terminal.pen);
}

// Whether a gap of `distance` cells from `cursor` (known, on the row of `shown` and `known`, left
// of the last column) may be written over in `pen` (RowState::kNoPen: not set): its first cell
// is known in that pen. Asked without a decision for each part, as the distance to the next
// cell is what a picture makes it.
bool Renderer::GapMayStart(const Cell* shown, const bool* known, int cursor, int distance,
                           int pen) {
  const auto at = static_cast<std::size_t>(cursor - 1);
  return static_cast<bool>(static_cast<int>(distance <= kLongestGap) & static_cast<int>(known[at]) &
                           static_cast<int>(shown[at].attr == pen));
}

// The same for the cells of one row (`shown` and `known` at its first column) from `cursor`.
std::size_t Renderer::GapGlyphBytes(const Cell* shown, const bool* known, int cursor, int column,
                                    std::uint8_t pen) {
  std::size_t gap_bytes = 0;
  for (int at = cursor - 1; at < column - 1; ++at) {
    if (!known[at] || shown[at].attr != pen) return kNoGap;
    gap_bytes += GlyphBytes(shown[at].ch);
  }
  return gap_bytes <= CsiBytes(column - cursor) ? gap_bytes : kNoGap;
}

// The shortest of the sequences that take the cursor to the cell, and its bytes.
Renderer::MoveChoice Renderer::ChooseMove(const TerminalState& terminal, int column, int row) {
  if (terminal.cursor_known && column == terminal.column && row == terminal.row) {
    return {Move::kNone, 0};
  }
  if (terminal.cursor_known && row == terminal.row && row >= 2 && column >= 2) {
    // Along a row a step (at most 80 columns: 5 bytes) is shorter than an absolute move to a
    // row and a column both past the first (at least 6).
    return column > terminal.column ? MoveChoice{Move::kForward, CsiBytes(column - terminal.column)}
                                    : MoveChoice{Move::kBack, CsiBytes(terminal.column - column)};
  }
  MoveChoice best{Move::kAbsolute, kCsi.size() + 1 + (row != 1 || column != 1 ? Digits(row) : 0) +
                                       (column != 1 ? 1 + Digits(column) : 0)};
  const auto consider = [&best](Move move, std::size_t bytes) {
    if (bytes < best.bytes) best = {move, bytes};
  };
  if (terminal.cursor_known && row == terminal.row) {
    if (column == 1) consider(Move::kReturn, 1);
    if (column > terminal.column) consider(Move::kForward, CsiBytes(column - terminal.column));
    if (column < terminal.column) consider(Move::kBack, CsiBytes(terminal.column - column));
  } else if (terminal.cursor_known && row > terminal.row) {
    // Line feeds never scroll here: the target row lies on the terminal.
    if (column == 1 && row == terminal.row + 1) consider(Move::kNewLine, 2);
    if (column == terminal.column) consider(Move::kDown, CsiBytes(row - terminal.row));
  }
  return best;
}

// Moves the terminal cursor by the shortest of the sequences that reach the cell.
void Renderer::MoveTo(Sequence& move, int column, int row) {
  const Move kind = ChooseMove(terminal_, column, row).move;
  if (kind == Move::kNone) return;
  move.EndAt(PutMove(move.End(kMoveBudget), kind, terminal_, column, row));
  terminal_.cursor_known = true;
  terminal_.column = column;
  terminal_.row = row;
}

// The sequence `kind` that takes the cursor from where `terminal` has it to the cell.
char* Renderer::PutMove(char* at, Move kind, const TerminalState& terminal, int column, int row) {
  switch (kind) {
    case Move::kNone:
      return at;
    case Move::kAbsolute:
      at[0] = kCsi[0];
      at[1] = kCsi[1];
      at += 2;
      if (row != 1 || column != 1) at = Sequence::PutNumber(at, row);
      if (column != 1) {
        *at++ = ';';
        at = Sequence::PutNumber(at, column);
      }
      *at = 'H';
      return at + 1;
    case Move::kReturn:
      *at = '\r';
      return at + 1;
    case Move::kForward:
      return Sequence::PutCsi(at, column - terminal.column, 'C');
    case Move::kBack:
      return Sequence::PutCsi(at, terminal.column - column, 'D');
    case Move::kNewLine:
      at[0] = '\r';
      at[1] = '\n';
      return at + 2;
    case Move::kDown:
      return Sequence::PutCsi(at, row - terminal.row, 'B');
  }
  return at;
}

// What a pen change from `pen` (in the state `pen_state`) sends: whether it resets first, and
// which parts of the attribute follow. From a reset pen, both colours and a blink that is on;
// from a set pen, the parts that differ. Only where both colours change and the blink goes off
// is a reset and the whole attribute shorter, by one byte ("0" against "25"); everywhere else
// the reset costs more than it saves.
Renderer::PenParts Renderer::PartsOf(PenState pen_state, int pen, std::uint8_t attr) {
  switch (pen_state) {
    case PenState::kUnknown:
      return PenParts{true, true, true, Blinks(attr)};
    case PenState::kReset:
      return PenParts{false, true, true, Blinks(attr)};
    case PenState::kSet:
      break;
  }
  const auto set = static_cast<std::uint8_t>(pen);
  const PenParts change{false, ForegroundOf(attr) != ForegroundOf(set),
                        BackgroundOf(attr) != BackgroundOf(set), Blinks(attr) != Blinks(set)};
  if (change.foreground && change.background && change.blink && !Blinks(attr)) {
    return PenParts{true, true, true, false};
  }
  return change;
}

// The bytes of the SGR sequence that sends `parts` of `attr`.
std::size_t Renderer::PartsBytes(const PenParts& parts, std::uint8_t attr) const {
  std::size_t bytes = kCsi.size() + 1;  // and the final m
  std::size_t count = 0;
  if (parts.reset) {
    bytes += 1;
    ++count;
  }
  if (parts.foreground) {
    bytes += foreground_[static_cast<std::size_t>(ForegroundOf(attr))].size;
    ++count;
  }
  if (parts.background) {
    bytes += background_[static_cast<std::size_t>(BackgroundOf(attr))].size;
    ++count;
  }
  if (parts.blink) {
    bytes += Blinks(attr) ? std::size_t{1} : std::size_t{2};
    ++count;
  }
  return bytes + (count > 1 ? count - 1 : 0);
}

// The bytes of the sequence PutPen sends to take the pen from `pen` (kNoPen where it is not
// set, in the state `pen_state`) to `attr`. A change of the foreground alone, the most common
// one, is the colour's parameter in a CSI sequence.
std::size_t Renderer::PenBytes(PenState pen_state, int pen, std::uint8_t attr) const {
  if (pen == attr) return 0;
  if (pen != RowState::kNoPen && ((pen ^ attr) & ~kForegroundBits) == 0) {
    return kCsi.size() + 1 + foreground_[static_cast<std::size_t>(ForegroundOf(attr))].size;
  }
  return PartsBytes(PartsOf(pen_state, pen, attr), attr);
}

// The SGR sequence that takes the pen from `pen` (kNoPen where it is not set, in the state
// `pen_state`) to `attr`, in one sequence: only what differs from the current pen unless a reset
// is shorter.
char* Renderer::PutPen(char* at, PenState pen_state, int pen, std::uint8_t attr) const {
  at[0] = kCsi[0];
  at[1] = kCsi[1];
  at += 2;
  if (pen != RowState::kNoPen && ((pen ^ attr) & kBlinkBit) == 0) {
    // Both colours or one of them, the blink as it is: the pen changes of nearly every cell.
    const int difference = pen ^ attr;
    if ((difference & kForegroundBits) != 0) {
      at = Sequence::PutParameter(at, foreground_[static_cast<std::size_t>(ForegroundOf(attr))]);
      if ((difference & kBackgroundBits) != 0) *at++ = ';';
    }
    if ((difference & kBackgroundBits) != 0) {
      at = Sequence::PutParameter(at, background_[static_cast<std::size_t>(BackgroundOf(attr))]);
    }
    *at = 'm';
    return at + 1;
  }
  const PenParts parts = PartsOf(pen_state, pen, attr);
  const char* const parameters = at;
  if (parts.reset) *at++ = '0';
  if (parts.foreground) {
    if (at != parameters) *at++ = ';';
    at = Sequence::PutParameter(at, foreground_[static_cast<std::size_t>(ForegroundOf(attr))]);
  }
  if (parts.background) {
    if (at != parameters) *at++ = ';';
    at = Sequence::PutParameter(at, background_[static_cast<std::size_t>(BackgroundOf(attr))]);
  }
  if (parts.blink) {
    if (at != parameters) *at++ = ';';
    if (!Blinks(attr)) *at++ = '2';
    *at++ = '5';
  }
  *at = 'm';
  return at + 1;
}

// Sets the terminal's pen to a PC attribute (PutPen), where it is not that already.
void Renderer::SetPen(Sequence& sgr, std::uint8_t attr) {
  if (terminal_.pen_state == PenState::kSet && attr == terminal_.pen) return;
  const int pen = terminal_.pen_state == PenState::kSet ? terminal_.pen : RowState::kNoPen;
  sgr.EndAt(PutPen(sgr.End(kPenBudget), terminal_.pen_state, pen, attr));
  terminal_.pen_state = PenState::kSet;
  terminal_.pen = attr;
}

// The notice on the last terminal row, cut to the terminal's width, the rest of the row cleared.
void Renderer::DrawNotice(std::string& out, int needed_rows) {
  Sequence start;
  MoveTo(start, 1, rows_);
  SetPen(start, kNoticeAttribute);
  out += start.View();
  const std::string notice = TooSmallNotice(needed_rows, columns_, rows_);
  const std::string shown = CutToCharacters(notice, columns_);
  out += shown;
  out += kResetAttributes;
  // A notice that fills the row leaves the cursor on the last column, which a clear would erase.
  if (CharacterCount(shown) < columns_) {
    out += kEraseToRowEnd;
  }
  terminal_.pen_state = PenState::kReset;
  terminal_.cursor_known = false;
}

// Shows the text cursor at the model's cursor, or hides it when that cell is not on the terminal.
void Renderer::PlaceCursor(std::string& out, const Model& model, int drawn_rows) {
  const int column = model.CursorColumn();
  const int row = model.CursorRow();
  const bool visible = column <= std::min(kColumns, columns_) && row <= drawn_rows;
  if (visible) {
    Sequence move;
    MoveTo(move, column, row);
    out += move.View();
    if (cursor_visible_ != 1) out += kShowCursor;
  } else if (cursor_visible_ != 0) {
    out += kHideCursor;
  }
  cursor_visible_ = visible ? 1 : 0;
}

}  // namespace console
