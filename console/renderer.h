// Turns the emulated PC screen into terminal output. It keeps a copy of what the terminal shows
// and, for each frame, compares the rows the model changed since the last frame (its damage
// record) and writes only the cells that differ (the mouse cursor overlaid as the cell under it
// with its attribute inverted), with as few cursor moves and colour changes as it can, then
// places the text cursor at the model's cursor. The work of a frame grows with what changed,
// not with the size of the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/model.h"
#include "console/terminal_profile.h"

namespace console {

// The SGR sequence that sets a PC attribute in full (reset first), e.g. "\x1b[0;37;40m".
std::string AttributeSgr(std::uint8_t attr, ColourMode mode);

// The notice shown on the last terminal row while the terminal is too small for the screen.
std::string TooSmallNotice(int needed_rows, int columns, int rows);

// Whether a screen row holds anything to see: a glyph that is not a blank, or a background
// that is not black.
bool RowHoldsAnything(const Model& model, int row);

class Renderer {
 public:
  // Bytes put together before they go into a frame (defined with the renderer's code).
  class Sequence;

  explicit Renderer(ColourMode mode, int columns = kColumns, int rows = kMaxRows);
  // The colours and the erase of the terminal's profile.
  explicit Renderer(const TerminalProfile& profile, int columns = kColumns, int rows = kMaxRows)
      : Renderer(profile.colours, columns, rows) {
    erases_in_colour_ = profile.erases_in_colour;
  }

  // The terminal's size changed (or is first known): the next frame clears and draws everything.
  void SetTerminalSize(int columns, int rows);
  // The next frame clears the terminal and draws everything.
  void Invalidate() { full_redraw_ = true; }
  // Whether the terminal erases in the pen's background colour (on by default); where it erases
  // in its own colours, blanks are written as spaces.
  void SetErasesInColour(bool erases_in_colour) { erases_in_colour_ = erases_in_colour; }

  // The bytes that bring the terminal from what it shows to the model; empty when nothing
  // changed since the last frame.
  std::string Frame(const Model& model);
  // The same bytes into `out` (its old content replaced): a caller that keeps `out` from frame to
  // frame keeps its room, and a frame costs no allocation.
  void Frame(const Model& model, std::string& out);

  ColourMode Mode() const { return mode_; }
  int TerminalColumns() const { return columns_; }
  int TerminalRows() const { return rows_; }
  // The rows the terminal must have to show all that the model holds: all of its rows where the
  // terminal has as many, else its last row that holds anything (at least the terminal's), so
  // that blank rows at the bottom need no room (the viewer never draws on the screen's last
  // row, and the editor's layout question fills only the top of it).
  int RowsNeeded(const Model& model) const {
    return rows_ >= model.Rows() ? model.Rows() : LastRowHoldingAnything(model);
  }
  // Whether the last frame showed the notice that the terminal is too small (on its last row):
  // the terminal is narrower than the screen, or a row beyond the terminal's holds anything.
  bool ShowsNotice() const { return too_small_; }

 private:
  // The mouse cursor as drawn: its cell, or none.
  struct Overlay {
    int column = 0;
    int row = 0;
    bool operator==(const Overlay&) const = default;
  };
  // The terminal's pen: unknown, reset to the terminal's own colours, or a PC attribute.
  enum class PenState : std::uint8_t { kUnknown, kReset, kSet };
  // Where the terminal's cursor is and what its pen is, as the bytes so far leave them.
  struct TerminalState {
    bool cursor_known = false;
    int column = 1;
    int row = 1;
    PenState pen_state = PenState::kUnknown;
    std::uint8_t pen = 0;
  };
  // A cell of a row that differs from what the terminal shows.
  struct Change {
    int column;
    Cell cell;
  };
  using RowChanges = std::array<Change, kColumns>;
  enum class Move : std::uint8_t { kNone, kAbsolute, kReturn, kForward, kBack, kNewLine, kDown };
  struct MoveChoice {
    Move move;
    std::size_t bytes;
  };
  static constexpr std::size_t kNoGap = static_cast<std::size_t>(-1);

  bool Unchanged(const Model& model, const Overlay& overlay) const;
  int LastRowHoldingAnything(const Model& model) const;
  // Row sets as bits (bit row - 1): rows 1 to `rows`, and one row (none for 0 or beyond `rows`).
  static std::uint64_t RowBits(int rows) {
    return rows >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1;
  }
  static std::uint64_t RowBit(int row, int rows) {
    return row >= 1 && row <= rows ? std::uint64_t{1} << (row - 1) : 0;
  }
  std::uint64_t ChangedRows(const Model& model, int rows) const;
  int CompareRow(const Model& model, int row, int overlay_column, int drawn_columns,
                 RowChanges& changes) const;
  int CompareMouseCells(const Model& model, int row, const Overlay& overlay, int drawn_columns,
                        RowChanges& changes) const;
  void BeginFullRedraw(std::string& out, const Model& model);
  int CommonBlankAttribute(const Model& model, int drawn_rows) const;
  void EraseInAttribute(std::string& out, const Model& model, int drawn_rows, std::uint8_t attr);
  int DrawnRows(int model_rows) const {
    return std::min(model_rows, too_small_ ? rows_ - 1 : rows_);
  }
  void DrawRow(std::string& out, int row, const RowChanges& changes, int count);
  // Indices into a row's changes, in the order they are drawn.
  using ChangeOrder = std::array<int, kColumns>;
  int OrderByAttribute(const RowChanges& changes, int count, ChangeOrder& order) const;
  // The terminal's state while a row is drawn (defined with the renderer's code).
  struct RowState;
  template <bool kOrdered>
  std::size_t DrawCells(Sequence& out, int row, const RowChanges& changes, const ChangeOrder* order,
                        int count);
  // Where a move's bytes end, and the bytes of a move that a gap written over replaced less the
  // gap's own.
  struct MovedBytes {
    char* at;
    std::ptrdiff_t saved;
  };
  MovedBytes MoveFrom(char* at, const TerminalState& terminal, int column, int row) const;
  std::size_t InOrderBytes(TerminalState terminal, int row, const RowChanges& changes, int count,
                           std::size_t limit) const;
  std::size_t ByAttributeBytes(TerminalState terminal, int row, const RowChanges& changes,
                               const ChangeOrder& order, int count, std::size_t limit) const;
  // The longest gap of cells that is written over instead of moving the cursor across it.
  static constexpr int kLongestGap = 4;
  // See GapGlyphBytes; a gap is only possible a few cells to the right of a known cursor whose
  // pen is set, which is checked here, in line.
  std::size_t GapBytes(const TerminalState& terminal, int column, int row) const {
    if (!terminal.cursor_known || terminal.pen_state != PenState::kSet || row != terminal.row ||
        column <= terminal.column || column - terminal.column > kLongestGap) {
      return kNoGap;
    }
    return GapGlyphBytes(terminal, column, row);
  }
  std::size_t GapGlyphBytes(const TerminalState& terminal, int column, int row) const;
  static std::size_t GapGlyphBytes(const Cell* shown, const bool* known, int cursor, int column,
                                   std::uint8_t pen);
  static bool GapMayStart(const Cell* shown, const bool* known, int cursor, int distance, int pen);
  static MoveChoice ChooseMove(const TerminalState& terminal, int column, int row);
  void MoveTo(Sequence& move, int column, int row);
  // The most bytes of a cursor move ("\x1b[ROW;COLUMNH" on the largest terminal) and of a pen
  // change (a reset and both colours in 24 bits, with the blink).
  static constexpr std::size_t kMoveBudget = 16;
  static constexpr std::size_t kPenBudget = 48;
  static char* PutMove(char* at, Move kind, const TerminalState& terminal, int column, int row);
  // Which parts of an attribute a pen change sends.
  struct PenParts {
    bool reset;
    bool foreground;
    bool background;
    bool blink;
  };
  static PenParts PartsOf(PenState pen_state, int pen, std::uint8_t attr);
  std::size_t PartsBytes(const PenParts& parts, std::uint8_t attr) const;
  std::size_t PenBytes(PenState pen_state, int pen, std::uint8_t attr) const;
  char* PutPen(char* at, PenState pen_state, int pen, std::uint8_t attr) const;
  void SetPen(Sequence& sgr, std::uint8_t attr);
  void DrawNotice(std::string& out, int needed_rows);
  void PlaceCursor(std::string& out, const Model& model, int drawn_rows);
  static std::size_t IndexOf(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  // The SGR parameters of a colour in this renderer's colour mode, e.g. "38;5;203".
  struct Parameter {
    std::array<char, 20> text{};
    std::uint8_t size = 0;
  };

  ColourMode mode_;
  std::array<Parameter, 16> foreground_{};
  std::array<Parameter, 8> background_{};
  std::size_t shortest_colour_ = 0;  // the fewest bytes of a colour's parameters
  int columns_ = 1;
  int rows_ = 1;
  // What the terminal shows, cell by cell; a cell is known once it has been drawn, a row once
  // all its cells are.
  static_assert(kMaxRows <= 64, "the rows of a frame are bits of one word");
  std::array<Cell, kColumns * kMaxRows> shown_{};
  std::array<bool, kColumns * kMaxRows> known_{};
  std::array<bool, kMaxRows> row_known_{};
  bool full_redraw_ = true;
  bool erases_in_colour_ = true;
  std::uint64_t identity_ = 0;    // of the model at the last frame
  std::uint64_t generation_ = 0;  // of the model at the last frame
  Overlay overlay_{};
  int model_rows_ = 0;
  // The notice's state at the last frame: shown or not, and the rows it names.
  bool too_small_ = false;
  int notice_rows_ = 0;
  TerminalState terminal_{};  // as the last frame left it
  // The changes of the row being drawn: room kept, as setting up 80 cells costs more than a
  // frame of a few changes.
  RowChanges changes_;
  int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

}  // namespace console
