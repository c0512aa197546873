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

}  // namespace

// Bytes put together in place (a row's cells with their cursor moves and pens, or one escape
// sequence), to go into the frame in one piece. A cell takes at most 96 bytes: a gap of four
// glyphs, a cursor move, a full 24-bit pen and its glyph. The writes are not checked against the
// buffer's end in optimised builds, which that budget keeps them within; debug, sanitizer and
// fuzzing builds check every one (ZK_CHECK_BOUNDS) and abort where the budget is wrong.
class Renderer::Sequence {
 public:
  void Add(char ch) {
    Reserve(1);
    text_[size_++] = ch;
  }
  void Add(std::string_view part) {
    Reserve(part.size());
    std::copy(part.begin(), part.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += part.size();
  }
  // A glyph, its four bytes stored whole (there is always room for them, as no cell comes near
  // its budget); the size counts only the glyph's own bytes.
  void AddGlyph(std::uint8_t code) {
    const Utf8Glyph& glyph = kCp437Utf8[code];
    static_assert(sizeof glyph == 4);
    Reserve(sizeof glyph);
    std::memcpy(text_.data() + size_, &glyph, sizeof glyph);
    size_ += glyph.size;
  }
  // A colour's parameters, copied whole (a copy of known size) where there is room for that.
  void Add(const Parameter& parameter) {
    if (size_ + parameter.text.size() > text_.size()) {
      Add(std::string_view(parameter.text.data(), parameter.size));
      return;
    }
    std::memcpy(text_.data() + size_, parameter.text.data(), parameter.text.size());
    size_ += parameter.size;
  }
  void AddNumber(int number) {
    // Rows and columns, nearly all the numbers sent, take one or two digits.
    if (number < 10) {
      Add(static_cast<char>('0' + number));
      return;
    }
    if (number < 100) {
      Add(static_cast<char>('0' + number / 10));
      Add(static_cast<char>('0' + number % 10));
      return;
    }
    const std::size_t digits = Digits(number);
    Reserve(digits);
    for (std::size_t at = size_ + digits; at > size_; number /= 10) {
      text_[--at] = static_cast<char>('0' + number % 10);
    }
    size_ += digits;
  }
  // A CSI sequence with one number, left out when it is 1 (the default), and its final byte.
  void AddCsi(int count, char final_byte) {
    Reserve(kCsi.size() + 1);
    text_[size_++] = kCsi[0];
    text_[size_++] = kCsi[1];
    if (count != 1) AddNumber(count);
    Add(final_byte);
  }
  std::string_view View() const { return {text_.data(), size_}; }
  void Clear() { size_ = 0; }

 private:
  // Where the writes are checked: aborts when `bytes` more would pass the buffer's end.
  void Reserve([[maybe_unused]] std::size_t bytes) const {
#if ZK_CHECK_BOUNDS
    if (bytes > text_.size() - size_) {
      std::fprintf(stderr, "renderer: %zu bytes more than a sequence holds\n",
                   bytes - (text_.size() - size_));
      std::abort();
    }
#endif
  }

  std::array<char, std::size_t{96} * kColumns> text_;
  std::size_t size_ = 0;
};

namespace {

// The mouse cursor of the PC driver in text modes: the attribute of the cell under it XOR 0x77.
constexpr std::uint8_t kMouseCursorMask = 0x77;
// White on red, for the notice that the terminal is too small.
constexpr std::uint8_t kNoticeAttribute = 0x4F;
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
  return code == ' ' || code == 0 || code == 0xFF;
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
  return kCsi.size() + 1 + (count != 1 ? Digits(count) : 0);
}

void AddCsi(Renderer::Sequence& out, int count, char final_byte) {
  out.AddCsi(count, final_byte);
}

// The runs of one attribute in a row's changes when some attribute comes back after another
// one, so that drawing attribute by attribute could need fewer pen changes than drawing left to
// right; else 0. The attributes seen are bits of four words, cheaper to clear for every row than
// 256 flags.
template <typename Changes>
int AttributeRuns(const Changes& changes, int count) {
  std::array<std::uint64_t, 4> seen{};
  int runs = 0;
  bool comes_back = false;
  for (int at = 0; at < count; ++at) {
    const std::uint8_t attr = changes[static_cast<std::size_t>(at)].cell.attr;
    if (at > 0 && changes[static_cast<std::size_t>(at - 1)].cell.attr == attr) continue;
    std::uint64_t& word = seen[attr >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (attr & 63);
    comes_back = comes_back || (word & bit) != 0;
    word |= bit;
    ++runs;
  }
  return comes_back ? runs : 0;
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
  // A frame of the whole screen takes a few bytes a cell; room for them saves growing the buffer.
  if (every_row) out.reserve(static_cast<std::size_t>(model.Rows()) * kColumns * 5);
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
  const auto compare = [&](int from, int to) {
    for (int at = from; at < to; ++at) {
      Cell cell = cells[at];
      if (at + 1 == overlay_column) cell.attr ^= kMouseCursorMask;
      if (!known[at] || shown[at] != cell) {
        changes[static_cast<std::size_t>(count++)] = {at + 1, cell};
      }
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
      Cell cell = cells[at];
      if (at == overlay_at) cell.attr ^= kMouseCursorMask;
      if (shown[at] != cell) changes[static_cast<std::size_t>(count++)] = {at + 1, cell};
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
    for (int at = 0; at < drawn_columns; ++at) {
      const Cell& cell = cells[at];
      shown_[first + static_cast<std::size_t>(at)] =
          IsBlank(cell.ch) && cell.attr == attr ? cell : erased;
      known_[first + static_cast<std::size_t>(at)] = true;
    }
  }
}

// Draws the changes of one row left to right, or attribute by attribute when that takes fewer
// bytes: with the longer colour sequences of 256 and 24-bit colour, moving the cursor over the
// cells of other colours can cost less than changing the pen back and forth. The order likelier
// to win is drawn first and the other one only counted, up to the bytes of the first; the row is
// drawn again in the second order only where that count comes out lower. Either way the cells
// shown afterwards are the same, so drawing again needs only the terminal's state from before.
void Renderer::DrawRow(std::string& out, int row, const RowChanges& changes, int count) {
  Sequence bytes;
  const int runs = AttributeRuns(changes, count);
  if (runs == 0) {
    DrawInOrder(bytes, row, changes, count);
    out += bytes.View();
    return;
  }
  ChangeOrder order;
  const int attributes = OrderByAttribute(changes, count, order);
  const TerminalState before = terminal_;
  // Each attribute more than once a run saves a pen change in the order by attribute.
  if (runs >= 2 * attributes) {
    const std::size_t by_attribute = DrawByAttribute(bytes, row, changes, order, count);
    // A tie goes to the order left to right, as below.
    if (InOrderBytes(before, row, changes, count, by_attribute) <= by_attribute) {
      terminal_ = before;
      bytes.Clear();
      DrawInOrder(bytes, row, changes, count);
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
    DrawInOrder(bytes, row, changes, count);
    const std::size_t in_order = bytes.View().size();
    if (ByAttributeBytes(before, row, changes, order, count, in_order) < in_order) {
      terminal_ = before;
      std::copy(shown_before.begin(), shown_before.end(),
                shown_.begin() + static_cast<std::ptrdiff_t>(first));
      std::copy(known_before.begin(), known_before.end(),
                known_.begin() + static_cast<std::ptrdiff_t>(first));
      bytes.Clear();
      DrawByAttribute(bytes, row, changes, order, count);
    }
  }
  out += bytes.View();
}

void Renderer::DrawInOrder(Sequence& out, int row, const RowChanges& changes, int count) {
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(at)];
    DrawCell(out, change.column, row, change.cell);
  }
}

// Orders the changes attribute by attribute, each attribute's left to right: first the
// attribute of the pen, then by where each attribute first comes. `order` gets their indices;
// gives the number of attributes.
int Renderer::OrderByAttribute(const RowChanges& changes, int count, ChangeOrder& order) const {
  // Each change links to the next one of its attribute; `firsts` holds the first of each.
  std::array<int, kColumns> next_of;
  std::array<int, kColumns> firsts;
  std::array<int, 256> last_of;
  last_of.fill(-1);
  int attributes = 0;
  for (int at = 0; at < count; ++at) {
    const std::uint8_t attr = changes[static_cast<std::size_t>(at)].cell.attr;
    next_of[static_cast<std::size_t>(at)] = -1;
    int& last = last_of[attr];
    if (last < 0) {
      firsts[static_cast<std::size_t>(attributes++)] = at;
    } else {
      next_of[static_cast<std::size_t>(last)] = at;
    }
    last = at;
  }
  std::size_t placed = 0;
  const auto visit_attribute = [&](int first) {
    for (int at = first; at >= 0; at = next_of[static_cast<std::size_t>(at)]) {
      order[placed++] = at;
    }
  };
  int pen_first = -1;
  if (terminal_.pen_state == PenState::kSet) {
    for (int group = 0; group < attributes && pen_first < 0; ++group) {
      const int first = firsts[static_cast<std::size_t>(group)];
      if (changes[static_cast<std::size_t>(first)].cell.attr == terminal_.pen) pen_first = first;
    }
  }
  if (pen_first >= 0) visit_attribute(pen_first);
  for (int group = 0; group < attributes; ++group) {
    const int first = firsts[static_cast<std::size_t>(group)];
    if (first != pen_first) visit_attribute(first);
  }
  return attributes;
}

// Draws the changes in `order`; gives the bytes ByAttributeBytes counts for them, which are more
// than those written where a short gap was written over instead of a cursor move.
std::size_t Renderer::DrawByAttribute(Sequence& out, int row, const RowChanges& changes,
                                      const ChangeOrder& order, int count) {
  const std::size_t start = out.View().size();
  std::ptrdiff_t saved = 0;
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])];
    saved += DrawCell(out, change.column, row, change.cell);
  }
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(out.View().size() - start) + saved);
}

// The state after a cell has been drawn at `column` of `row` in `attr`.
void Renderer::AfterCell(TerminalState& terminal, int column, int row, std::uint8_t attr) const {
  terminal.row = row;
  terminal.pen_state = PenState::kSet;
  terminal.pen = attr;
  // After the terminal's last column the cursor waits to wrap: its position is not certain.
  terminal.column = column + 1;
  terminal.cursor_known = column < columns_;
}

// The bytes DrawInOrder writes from the state `terminal`, counted without writing them; the count
// stops as soon as it exceeds `limit`, which is all the caller needs to know then.
std::size_t Renderer::InOrderBytes(TerminalState terminal, int row, const RowChanges& changes,
                                   int count, std::size_t limit) const {
  std::size_t bytes = 0;
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(at)];
    // A cell right after the last one needs no move and leaves no gap.
    if (!terminal.cursor_known || change.column != terminal.column || row != terminal.row) {
      const std::size_t gap = GapBytes(terminal, change.column, row);
      if (gap != kNoGap) {
        bytes += gap;
        terminal.column = change.column;
      }
      bytes += ChooseMove(terminal, change.column, row).bytes;
    }
    bytes += PenBytes(terminal, change.cell.attr) + GlyphBytes(change.cell.ch);
    if (bytes > limit) return bytes;
    AfterCell(terminal, change.column, row, change.cell.attr);
  }
  return bytes;
}

// The most bytes DrawByAttribute writes from the state `terminal`, counted without writing them
// (it may write over a short gap where that is shorter than the move counted here); the count
// stops as soon as it reaches `limit`, which is all the caller needs to know then.
std::size_t Renderer::ByAttributeBytes(TerminalState terminal, int row, const RowChanges& changes,
                                       const ChangeOrder& order, int count,
                                       std::size_t limit) const {
  std::size_t bytes = 0;
  for (int at = 0; at < count; ++at) {
    const Change& change = changes[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])];
    bytes += ChooseMove(terminal, change.column, row).bytes + PenBytes(terminal, change.cell.attr) +
             GlyphBytes(change.cell.ch);
    if (bytes >= limit) return bytes;
    AfterCell(terminal, change.column, row, change.cell.attr);
  }
  return bytes;
}

// The bytes of writing the cells between the cursor and `column` over again in the current
// pen, when that is no longer than a cursor move there and the cells are known in that pen;
// else kNoGap. The cursor stands a few cells to the left of `column`, its pen set (GapBytes).
std::size_t Renderer::GapGlyphBytes(const TerminalState& terminal, int column, int row) const {
  std::size_t gap_bytes = 0;
  for (int at = terminal.column; at < column; ++at) {
    const std::size_t index = IndexOf(at, row);
    if (!known_[index] || shown_[index].attr != terminal.pen) return kNoGap;
    gap_bytes += GlyphBytes(shown_[index].ch);
  }
  return gap_bytes <= CsiBytes(column - terminal.column) ? gap_bytes : kNoGap;
}

// Draws one cell; a short gap after the cursor is written over again where that is shorter than
// a cursor move. Gives the bytes of that move less those of the gap (0 without a gap). A cell
// right after the one before it in the same pen, the most common one, needs neither.
std::ptrdiff_t Renderer::DrawCell(Sequence& bytes, int column, int row, const Cell& cell) {
  std::ptrdiff_t saved = 0;
  TerminalState& terminal = terminal_;
  if (!terminal.cursor_known || column != terminal.column || row != terminal.row) {
    // A step forward along the row, the move of nearly every cell of a row drawn attribute by
    // attribute, is the one ChooseMove gives there; it is written without asking.
    const bool step = terminal.cursor_known && row == terminal.row && column > terminal.column &&
                      row >= 2 && column >= 2;
    if (const std::size_t gap = GapBytes(terminal, column, row); gap != kNoGap) {
      const std::size_t move_bytes =
          step ? CsiBytes(column - terminal.column) : ChooseMove(terminal, column, row).bytes;
      saved = static_cast<std::ptrdiff_t>(move_bytes) - static_cast<std::ptrdiff_t>(gap);
      for (int at = terminal.column; at < column; ++at) bytes.AddGlyph(shown_[IndexOf(at, row)].ch);
      terminal.column = column;
    } else if (step) {
      bytes.AddCsi(column - terminal.column, 'C');
      terminal.column = column;
    } else {
      WriteMove(bytes, ChooseMove(terminal, column, row).move, column, row);
    }
  }
  if (terminal.pen_state != PenState::kSet || cell.attr != terminal.pen) SetPen(bytes, cell.attr);
  bytes.AddGlyph(cell.ch);
  const std::size_t index = IndexOf(column, row);
  shown_[index] = cell;
  known_[index] = true;
  AfterCell(terminal, column, row, cell.attr);
  return saved;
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
  WriteMove(move, ChooseMove(terminal_, column, row).move, column, row);
}

// Moves the terminal cursor to the cell by the sequence `kind`.
void Renderer::WriteMove(Sequence& move, Move kind, int column, int row) {
  TerminalState& terminal = terminal_;
  switch (kind) {
    case Move::kNone:
      return;
    case Move::kAbsolute:
      move.Add(kCsi);
      if (row != 1 || column != 1) move.AddNumber(row);
      if (column != 1) {
        move.Add(';');
        move.AddNumber(column);
      }
      move.Add('H');
      break;
    case Move::kReturn:
      move.Add('\r');
      break;
    case Move::kForward:
      AddCsi(move, column - terminal.column, 'C');
      break;
    case Move::kBack:
      AddCsi(move, terminal.column - column, 'D');
      break;
    case Move::kNewLine:
      move.Add("\r\n");
      break;
    case Move::kDown:
      AddCsi(move, row - terminal.row, 'B');
      break;
  }
  terminal.cursor_known = true;
  terminal.column = column;
  terminal.row = row;
}

// What a pen change sends: whether it resets first, and which parts of the attribute follow.
// From a reset pen, both colours and a blink that is on; from a set pen, the parts that differ.
// Only where both colours change and the blink goes off is a reset and the whole attribute
// shorter, by one byte ("0" against "25"); everywhere else the reset costs more than it saves.
Renderer::PenParts Renderer::PartsOf(const TerminalState& terminal, std::uint8_t attr) const {
  switch (terminal.pen_state) {
    case PenState::kUnknown:
      return PenParts{true, true, true, Blinks(attr)};
    case PenState::kReset:
      return PenParts{false, true, true, Blinks(attr)};
    case PenState::kSet:
      break;
  }
  const PenParts change{false, ForegroundOf(attr) != ForegroundOf(terminal.pen),
                        BackgroundOf(attr) != BackgroundOf(terminal.pen),
                        Blinks(attr) != Blinks(terminal.pen)};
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

// The bytes of the sequence SetPen sends for `attr`.
std::size_t Renderer::PenBytes(const TerminalState& terminal, std::uint8_t attr) const {
  if (terminal.pen_state == PenState::kSet && attr == terminal.pen) return 0;
  return PartsBytes(PartsOf(terminal, attr), attr);
}

// Sets the terminal's pen to a PC attribute in one sequence, sending only what differs from the
// current pen unless a reset is shorter.
void Renderer::SetPen(Sequence& sgr, std::uint8_t attr) {
  TerminalState& terminal = terminal_;
  if (terminal.pen_state == PenState::kSet && attr == terminal.pen) return;
  const PenParts parts = PartsOf(terminal, attr);
  sgr.Add(kCsi);
  const std::size_t parameters_start = sgr.View().size();
  const auto separate = [&sgr, parameters_start] {
    if (sgr.View().size() > parameters_start) sgr.Add(';');
  };
  const auto add = [&sgr, &separate](const Parameter& parameter) {
    separate();
    sgr.Add(parameter);
  };
  if (parts.reset) sgr.Add('0');
  if (parts.foreground) add(foreground_[static_cast<std::size_t>(ForegroundOf(attr))]);
  if (parts.background) add(background_[static_cast<std::size_t>(BackgroundOf(attr))]);
  if (parts.blink) {
    separate();
    sgr.Add(Blinks(attr) ? "5" : "25");
  }
  sgr.Add('m');
  terminal.pen_state = PenState::kSet;
  terminal.pen = attr;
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
