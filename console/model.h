// The emulated PC console: screen cells, active window, cursor, colour attribute, keyboard buffer
// and mouse driver state. Pure state and rules; it knows nothing of terminals or escape codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "console/events.h"

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 50;

// The parts of a PC attribute byte: bits 0-3 the foreground colour, 4-6 the background colour,
// 7 the blink.
inline constexpr std::uint8_t kForegroundBits = 0x0F;
inline constexpr std::uint8_t kBackgroundBits = 0x70;
inline constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int ForegroundOf(std::uint8_t attr) {
  return attr & kForegroundBits;
}
constexpr int BackgroundOf(std::uint8_t attr) {
  return (attr & kBackgroundBits) >> 4;
}
constexpr bool Blinks(std::uint8_t attr) {
  return (attr & kBlinkBit) != 0;
}
// The attribute of a foreground colour (0-15), a background colour (0-7) and the blink.
constexpr std::uint8_t AttributeOf(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((foreground & kForegroundBits) |
                                   ((background << 4) & kBackgroundBits) | (blink ? kBlinkBit : 0));
}

// The colour of the console's text at the start, and its attribute: light grey on black.
inline constexpr int kLightGrey = 7;
inline constexpr std::uint8_t kStartAttribute = AttributeOf(kLightGrey, 0, false);

// Mode values of SetTextMode: 80 x 25 colour text, and the same with the 8 x 8 font (80 x 50).
inline constexpr int kMode25 = 3;
inline constexpr int kMode50 = 3 + 256;

// Consecutive mouse readings of an unchanged state after which the next queued event is applied,
// and after which, with nothing queued, the program counts as idle and the device may block.
inline constexpr int kMouseSettleReads = 64;
// Consecutive KeyAvailable calls without a key after which the device may block.
inline constexpr int kKeyIdleChecks = 64;
// Most key codes the keyboard buffer holds; keys beyond are dropped (a paste flood).
inline constexpr std::size_t kMaxKeysWaiting = 4096;
// Most mouse states queued; beyond, the newest state replaces the last queued one, so the final
// button state is never lost.
inline constexpr std::size_t kMaxMouseQueued = 1024;

// One screen cell: a code page 437 character and a PC attribute byte.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kStartAttribute;
  bool operator==(const Cell&) const = default;
};

// The mouse driver counts positions in units of which a cell is this many wide and high.
inline constexpr int kMouseUnitsPerCell = 8;

// The driver position of a cell's top or left edge (1-based column or row), and the cell
// (1-based) that holds a driver position.
constexpr std::uint16_t MouseUnitsOfCell(int cell) {
  return static_cast<std::uint16_t>((cell - 1) * kMouseUnitsPerCell);
}
constexpr int CellOfMouseUnits(std::uint16_t units) {
  return units / kMouseUnitsPerCell + 1;
}

// The bits of the mouse driver's button byte.
inline constexpr std::uint8_t kLeftButton = 0x01;
inline constexpr std::uint8_t kRightButton = 0x02;
inline constexpr std::uint8_t kMiddleButton = 0x04;

// Which part of the driver state a reading is for. A reading of X opens a pair that the reading of
// Y right after it closes: both see one report.
enum class MouseReading : std::uint8_t { kButtons, kX, kY };

// What the mouse driver reports: position in 1/8-cell units and the button byte.
struct MouseState {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t buttons = 0;
  bool operator==(const MouseState&) const = default;
};

// The mouse states waiting to be applied, oldest first: a ring of kMaxMouseQueued states, as a
// report is queued and applied at every motion and a ring does that with a few loads and stores.
class MouseQueue {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  MouseState& front() { return states_[first_]; }
  MouseState& back() { return (*this)[size_ - 1]; }
  const MouseState& back() const { return states_[(first_ + size_ - 1) % kMaxMouseQueued]; }
  MouseState& operator[](std::size_t at) { return states_[(first_ + at) % kMaxMouseQueued]; }
  // Only while size() < kMaxMouseQueued.
  void push_back(const MouseState& state) {
    states_[(first_ + size_) % kMaxMouseQueued] = state;
    ++size_;
  }
  void pop_front() {
    first_ = (first_ + 1) % kMaxMouseQueued;
    --size_;
  }
  void clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::array<MouseState, kMaxMouseQueued> states_{};
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// A number of its own for each object that holds one; a copy or an assignment takes a new one.
class ObjectId {
 public:
  ObjectId() : value_(Next()) {}
  ObjectId(const ObjectId&) : value_(Next()) {}
  ObjectId& operator=(const ObjectId&) {
    value_ = Next();
    return *this;
  }
  ~ObjectId() = default;
  std::uint64_t Value() const { return value_; }

 private:
  static std::uint64_t Next();
  std::uint64_t value_;
};

class Model {
 public:
  explicit Model(int rows = 25);

  // Screen. Columns and rows are 1-based screen coordinates, not window-relative.
  int Rows() const { return rows_; }
  const Cell& At(int column, int row) const {
    static const Cell kOutside{};
    if (column < 1 || column > kColumns || row < 1 || row > rows_) return kOutside;
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  // The kColumns cells of a screen row (1 to Rows()), left to right.
  const Cell* RowCells(int row) const {
    return &cells_[static_cast<std::size_t>((row - 1) * kColumns)];
  }
  // Bumped by every change that shows on screen (a cell, the cursor, the mouse cursor), so a
  // renderer can skip unchanged frames.
  std::uint64_t Generation() const { return generation_; }
  // The damage record: the generation at which a screen row's cells last changed. A renderer
  // that drew this model at generation G need only compare the rows changed after G.
  std::uint64_t RowChangedAt(int row) const {
    return row_changed_[static_cast<std::size_t>(row - 1)];
  }
  // The rows whose cells changed after generation `since` (at most the current one), bit row - 1
  // for a row. The answer for the last `since` asked for is kept up to date by each change, so a
  // renderer that asks with the generation of its last frame, and asks once more with the
  // current one after the frame, gets it without looking through the rows.
  std::uint64_t RowsChangedAfter(std::uint64_t since) const {
    if (since != damage_since_) {
      damage_ = since >= generation_ ? 0 : ScanRowsChangedAfter(since);
      damage_since_ = since;
    }
    return damage_;
  }
  // Unique to this model object (a copy has its own), so that a renderer can tell whether the
  // model it draws is the one whose generations it remembers.
  std::uint64_t Identity() const { return identity_.Value(); }

  // Window corners and cursor in screen coordinates (the operations below take window-relative
  // positions).
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }
  int CursorColumn() const { return cursor_column_; }  // screen column
  int CursorRow() const { return cursor_row_; }        // screen row
  std::uint8_t Attribute() const { return attr_; }

  // Console operations, with the rules of the PC console (see console.h).
  void SetTextMode(int mode);
  void SetWindow(int left, int top, int right, int bottom);
  void MoveCursor(int column, int row) {
    // Both bounds in one unsigned comparison each: the loops move the cursor at every turn.
    if (static_cast<unsigned>(column) - 1U > static_cast<unsigned>(right_ - left_) ||
        static_cast<unsigned>(row) - 1U > static_cast<unsigned>(bottom_ - top_)) {
      return;
    }
    cursor_column_ = left_ + column - 1;
    cursor_row_ = top_ + row - 1;
    Touch();
  }
  void ClearWindow();
  void ClearToLineEnd();
  // Puts a whole screen row of cells as they are, the cursor and the window untouched: for
  // drawing a picture's rows at once.
  void PutRow(int row, const std::array<Cell, kColumns>& cells) {
    if (row < 1 || row > rows_) return;
    std::copy(cells.begin(), cells.end(), &CellAt(1, row));
    MarkRow(row);
  }
  void SetTextColour(int colour) {
    const int low = colour & 0xFF;
    attr_ = AttributeOf(low, BackgroundOf(attr_), low > 15);
  }
  void WriteChar(std::uint8_t ch) {
    CellAt(cursor_column_, cursor_row_) = Cell{ch, attr_};
    MarkRow(cursor_row_);
    if (cursor_column_ == right_) {
      NewLine();
    } else {
      ++cursor_column_;
    }
    Touch();
  }
  void WriteText(std::string_view cp437);
  void WriteInt(long value, int width);
  void WriteLineEnd();
  // Moves the cursor back one cell inside the window and blanks it (line editing).
  void EraseBack();

  // Keyboard buffer of PC key codes.
  void PushKey(const KeyEvent& key);
  bool HasKey() const { return !keys_.empty(); }
  std::uint8_t PopKey();
  std::size_t KeysWaiting() const { return keys_.size(); }

  // Mouse driver.
  void QueueMouse(const MouseReport& report);  // maps a terminal report to a driver state
  bool MouseQueued() const { return !mouse_queue_.empty(); }
  // One driver reading: applies the next queued state once the current one has been read
  // kMouseSettleReads times in a row, then returns the current state. A reading of Y right after
  // one of X never applies a state, so that the pair sees the position of one report.
  MouseState ReadMouse(MouseReading reading = MouseReading::kButtons) {
    if (Settling()) return SettlingRead(reading);
    const bool closes_pair = reading == MouseReading::kY && pair_open_;
    pair_open_ = reading == MouseReading::kX;
    if (!closes_pair && unchanged_reads_ >= kMouseSettleReads && !mouse_queue_.empty()) {
      ApplyNextMouse();
    }
    int idle_reads = IdleReads();
    if (unchanged_reads_ < kMouseSettleReads) ++unchanged_reads_;
    if (idle_reads < kMouseSettleReads) ++idle_reads;
    idle_lag_ = unchanged_reads_ - idle_reads;
    return mouse_;
  }
  // True when nothing is queued and the current state has been read kMouseSettleReads times
  // since it changed, since the start or reset, and since the last wait at the device. So the
  // program always runs a good many readings (whole turns of its loop) before it blocks.
  bool MouseIdle() const { return IdleReads() >= kMouseSettleReads && mouse_queue_.empty(); }
  // A reading while Settling(): nothing can be applied and the mouse is not idle; the readings
  // since the last wait never outnumber those since the change, and both go up by one.
  MouseState SettlingRead(MouseReading reading) {
    pair_open_ = reading == MouseReading::kX;
    ++unchanged_reads_;
    return mouse_;
  }
  // True while the current state has been read fewer than kMouseSettleReads times since it
  // changed: the next reading applies nothing, and the mouse is not idle.
  bool Settling() const { return unchanged_reads_ < kMouseSettleReads; }
  int IdleReads() const { return unchanged_reads_ - idle_lag_; }
  // True when the reading of Y that comes next closes a pair begun by a reading of X; the state
  // cannot change then, and the device need not be waited for.
  bool ClosesPair(MouseReading reading) const { return reading == MouseReading::kY && pair_open_; }
  // The program has waited at the device: it reads afresh before it counts as idle again.
  void MouseWaited() { idle_lag_ = unchanged_reads_; }
  // The driver's state jumps to the last queued one. Used while the program reads keys and not
  // the mouse: like a PC driver, which only keeps the latest state, it must not replay clicks
  // made meanwhile once the program polls the mouse again.
  void SkipQueuedMouse();
  const MouseState& Mouse() const { return mouse_; }
  bool MouseShown() const { return mouse_shown_; }
  void MouseReset();
  void MouseShow();
  void MouseHide();

 private:
  void Scroll();
  void NewLine();
  Cell& CellAt(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  void Touch() { ++generation_; }
  // A change of the cells of one screen row.
  void MarkRow(int row) {
    Touch();
    row_changed_[static_cast<std::size_t>(row - 1)] = generation_;
    damage_ |= std::uint64_t{1} << (row - 1);
  }
  std::uint64_t ScanRowsChangedAfter(std::uint64_t since) const;
  void BlankRow(int row);
  MouseState ClampedToRows(MouseState state) const;
  // The next queued mouse state becomes the current one (a reading after the settle time).
  void ApplyNextMouse();

  int rows_;
  std::array<Cell, kColumns * kMaxRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = 25;  // screen coordinates
  int cursor_column_ = 1, cursor_row_ = 1;                   // screen coordinates
  std::uint8_t attr_ = kStartAttribute;
  std::uint64_t generation_ = 0;
  std::array<std::uint64_t, kMaxRows> row_changed_{};
  static_assert(kMaxRows <= 64, "the changed rows are bits of one word");
  // RowsChangedAfter(damage_since_), kept up to date by MarkRow: every change comes after it.
  mutable std::uint64_t damage_ = 0;
  mutable std::uint64_t damage_since_ = 0;
  ObjectId identity_;

  std::deque<std::uint8_t> keys_;

  MouseState mouse_{};
  MouseQueue mouse_queue_;
  // Readings of the current state since it changed; at the start the next queued state is due.
  int unchanged_reads_ = kMouseSettleReads;
  // The readings since the last change, reset or wait are unchanged_reads_ - idle_lag_: never
  // more than those since the change, so a reading while settling counts both by one store.
  int idle_lag_ = kMouseSettleReads;
  bool pair_open_ = false;  // the last reading was one of X
  bool mouse_shown_ = false;
};

}  // namespace console
