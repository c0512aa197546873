// The emulated PC console: the rules of the screen, window, cursor, keyboard buffer and mouse
// driver, as pure state.
#include "console/model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace console {
namespace {

// The screen height a text mode value selects: the 8 x 8 font flag gives 50 rows.
int RowsOfMode(int mode) {
  return (mode & 256) != 0 ? kMaxRows : 25;
}

// Mouse driver button bit of a terminal button number (0 left, 1 middle, 2 right), or 0.
std::uint8_t ButtonBit(int button) {
  switch (button) {
    case 0:
      return kLeftButton;
    case 1:
      return kMiddleButton;
    case 2:
      return kRightButton;
    default:
      return 0x00;
  }
}

// PC scan code of Ctrl-2, the key that gives character 0.
constexpr std::uint8_t kCtrlTwoScan = 3;

}  // namespace

std::uint64_t ObjectId::Next() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Model::Model(int rows) {
  SetTextMode(rows == kMaxRows ? kMode50 : kMode25);
}

std::uint64_t Model::ScanRowsChangedAfter(std::uint64_t since) const {
  std::uint64_t rows = 0;
  for (int row = 1; row <= kMaxRows; ++row) {
    rows |= static_cast<std::uint64_t>(RowChangedAt(row) > since) << (row - 1);
  }
  return rows;
}

void Model::SetTextMode(int mode) {
  rows_ = RowsOfMode(mode);
  cells_.fill(Cell{' ', kStartAttribute});
  for (int row = 1; row <= kMaxRows; ++row) MarkRow(row);
  left_ = 1;
  top_ = 1;
  right_ = kColumns;
  bottom_ = rows_;
  cursor_column_ = left_;
  cursor_row_ = top_;
  attr_ = kStartAttribute;
  // The mouse stays where it is, but inside the new screen.
  mouse_ = ClampedToRows(mouse_);
  for (std::size_t at = 0; at < mouse_queue_.size(); ++at) {
    mouse_queue_[at] = ClampedToRows(mouse_queue_[at]);
  }
  Touch();
}

void Model::SetWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom || left < 1 || top < 1 || right > kColumns || bottom > rows_) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_column_ = left_;
  cursor_row_ = top_;
  Touch();
}

void Model::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) BlankRow(row);
  cursor_column_ = left_;
  cursor_row_ = top_;
  Touch();
}

void Model::ClearToLineEnd() {
  for (int column = cursor_column_; column <= right_; ++column) {
    CellAt(column, cursor_row_) = Cell{' ', attr_};
  }
  MarkRow(cursor_row_);
}

// Text that ends before the window's right edge goes into the cursor row's cells in one piece
// with one mark of the row (the programs write short texts at every turn of their loops); text
// that reaches the edge goes character by character, which wraps and scrolls.
void Model::WriteText(std::string_view cp437) {
  const auto length = static_cast<int>(std::min<std::size_t>(cp437.size(), kColumns));
  if (length == 0 || cursor_column_ + length > right_ ||
      static_cast<std::size_t>(length) != cp437.size()) {
    for (const char ch : cp437) WriteChar(static_cast<std::uint8_t>(ch));
    return;
  }
  Cell* cell = &CellAt(cursor_column_, cursor_row_);
  for (const char ch : cp437) *cell++ = Cell{static_cast<std::uint8_t>(ch), attr_};
  cursor_column_ += length;
  MarkRow(cursor_row_);
}

// The digits are put together from the right in place, after the padding: the programs write
// numbers (the mouse position readout) at every turn of their loops, and a string for them
// costs more than the few characters themselves.
void Model::WriteInt(long value, int width) {
  constexpr int kMostDigits = 20;  // with the sign
  constexpr int kMostPadding = kColumns;
  std::array<char, kMostPadding + kMostDigits> text;
  std::size_t first = text.size();
  auto magnitude = static_cast<unsigned long>(value);
  if (value < 0) magnitude = 0UL - magnitude;
  do {
    text[--first] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--first] = '-';
  int pad = width - static_cast<int>(text.size() - first);
  for (; pad > kMostPadding; --pad) WriteChar(' ');
  for (; pad > 0; --pad) text[--first] = ' ';
  WriteText(std::string_view(text.data() + first, text.size() - first));
}

void Model::WriteLineEnd() {
  NewLine();
  Touch();
}

void Model::EraseBack() {
  if (cursor_column_ > left_) {
    --cursor_column_;
  } else if (cursor_row_ > top_) {
    --cursor_row_;
    cursor_column_ = right_;
  } else {
    return;
  }
  CellAt(cursor_column_, cursor_row_) = Cell{' ', attr_};
  MarkRow(cursor_row_);
}

// Left column of the next window row; below the window's last row the window scrolls instead.
void Model::NewLine() {
  cursor_column_ = left_;
  if (cursor_row_ >= bottom_) {
    Scroll();
  } else {
    ++cursor_row_;
  }
}

// Moves the window's rows up by one; the bottom row becomes blank in the current attribute.
void Model::Scroll() {
  for (int row = top_; row < bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      CellAt(column, row) = CellAt(column, row + 1);
    }
    MarkRow(row);
  }
  BlankRow(bottom_);
}

// Blanks the window's part of one screen row in the current attribute.
void Model::BlankRow(int row) {
  std::fill(&CellAt(left_, row), &CellAt(right_, row) + 1, Cell{' ', attr_});
  MarkRow(row);
}

// Keys go in as PC key codes; an extended key takes two codes, which stay together, and a full
// buffer drops what does not fit.
void Model::PushKey(const KeyEvent& key) {
  if (key.extended || key.code == 0) {
    if (keys_.size() + 2 > kMaxKeysWaiting) return;
    keys_.push_back(0);
    keys_.push_back(key.extended ? key.code : kCtrlTwoScan);
    return;
  }
  if (keys_.size() + 1 > kMaxKeysWaiting) return;
  keys_.push_back(key.code);
}

std::uint8_t Model::PopKey() {
  if (keys_.empty()) return 0;
  const std::uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

// A state on the rows of the screen: only a change of text mode can leave one below them (every
// text mode has all 80 columns).
MouseState Model::ClampedToRows(MouseState state) const {
  state.y = std::min(state.y, MouseUnitsOfCell(rows_));
  return state;
}

// The driver state after one terminal report, computed from the last state queued (or the
// current one). Presses outside the screen only move the pointer; a release anywhere releases.
void Model::QueueMouse(const MouseReport& report) {
  if (report.kind == MouseReport::Kind::kWheel) return;
  const MouseState base = mouse_queue_.empty() ? mouse_ : mouse_queue_.back();
  MouseState next = base;
  const int column = std::clamp(report.column, 1, kColumns);
  const int row = std::clamp(report.row, 1, rows_);
  next.x = MouseUnitsOfCell(column);
  next.y = MouseUnitsOfCell(row);
  const bool on_screen = column == report.column && row == report.row;
  if (report.kind == MouseReport::Kind::kPress && on_screen) {
    next.buttons = static_cast<std::uint8_t>(next.buttons | ButtonBit(report.button));
  } else if (report.kind == MouseReport::Kind::kRelease) {
    const std::uint8_t bits = report.button < 0 ? std::uint8_t{0xFF} : ButtonBit(report.button);
    next.buttons = static_cast<std::uint8_t>(next.buttons & ~bits);
  }
  if (next == base) return;
  // A press or release at another cell than the last one arrives as a move and then the button
  // change, as a real pointer moves before it clicks: the program must never see the new
  // button with the old position, or the old button with the new one.
  if (next.buttons != base.buttons && (next.x != base.x || next.y != base.y) &&
      mouse_queue_.size() + 1 < kMaxMouseQueued) {
    MouseState moved = base;
    moved.x = next.x;
    moved.y = next.y;
    mouse_queue_.push_back(moved);
  }
  if (mouse_queue_.size() >= kMaxMouseQueued) {
    mouse_queue_.back() = next;
  } else {
    mouse_queue_.push_back(next);
  }
}

void Model::ApplyNextMouse() {
  mouse_ = mouse_queue_.front();
  mouse_queue_.pop_front();
  unchanged_reads_ = 0;
  idle_lag_ = 0;
  Touch();
}

// The latest queued state becomes the current one and counts as settled; the states before it
// are dropped, and an open pair of readings is closed.
void Model::SkipQueuedMouse() {
  pair_open_ = false;
  if (mouse_queue_.empty()) return;
  mouse_ = mouse_queue_.back();
  mouse_queue_.clear();
  unchanged_reads_ = kMouseSettleReads;
  idle_lag_ = kMouseSettleReads;
  Touch();
}

// The driver reset hides the cursor; the pointer stays where the terminal has it, and the next
// queued state applies at the next reading.
void Model::MouseReset() {
  mouse_shown_ = false;
  pair_open_ = false;
  unchanged_reads_ = kMouseSettleReads;
  idle_lag_ = kMouseSettleReads;
  Touch();
}

void Model::MouseShow() {
  mouse_shown_ = true;
  Touch();
}

void Model::MouseHide() {
  mouse_shown_ = false;
  Touch();
}

}  // namespace console
