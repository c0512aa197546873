#include "fuzz/support/terminal_mirror.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "fuzz/support/require.h"

namespace fuzz {

namespace {

// The pointer is drawn as the cell under it with its colour bits inverted.
constexpr std::uint8_t kPointerMask = 0x77;

std::uint32_t Rgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
         std::uint32_t{colour.rgb.blue};
}

}  // namespace

struct TerminalMirror::Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  TerminalSize size;
  bool drawing = false;   // a frame is being fed
  bool scrolled = false;  // a line left the top of the terminal while a frame was fed
  bool cursor_visible = true;

  explicit Terminal(TerminalSize terminal_size) : size(terminal_size) {
    vt = vterm_new(size.rows, size.columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    callbacks.sb_pushline = &Terminal::OnPushLine;
    callbacks.settermprop = &Terminal::OnTermProp;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { vterm_free(vt); }

  static int OnPushLine(int, const VTermScreenCell*, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (self->drawing) self->scrolled = true;
    return 1;
  }
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<Terminal*>(user)->cursor_visible = value->boolean != 0;
    }
    return 1;
  }
  VTermPos Cursor() const {
    VTermPos position{0, 0};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return position;
  }

  void Feed(const std::string& bytes) {
    drawing = true;
    vterm_input_write(vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen);
    drawing = false;
  }

  VTermScreenCell CellAt(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
};

TerminalMirror::TerminalMirror(TerminalSize size)
    : terminal_(std::make_unique<Terminal>(size)),
      renderer_(console::ColourMode::kTrueColour, size.columns, size.rows) {}

TerminalMirror::~TerminalMirror() = default;

void TerminalMirror::Resize(TerminalSize size) {
  terminal_->size = size;
  vterm_set_size(terminal_->vt, size.rows, size.columns);
  renderer_.SetTerminalSize(size.columns, size.rows);
}

void TerminalMirror::Show(const console::Model& model) {
  terminal_->Feed(renderer_.Frame(model));
  Require(!terminal_->scrolled, "a frame scrolled the terminal");
}

void TerminalMirror::Check(const console::Model& model) const {
  const TerminalSize size = terminal_->size;
  // Too small while the terminal is narrower than the screen or a row it cannot show holds
  // something: a glyph that is no blank, or a background that is not black.
  bool hidden = false;
  for (int row = size.rows + 1; row <= model.Rows() && !hidden; ++row) {
    for (int column = 1; column <= console::kColumns && !hidden; ++column) {
      const console::Cell cell = model.At(column, row);
      hidden = (cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) ||
               console::BackgroundOf(cell.attr) != 0;
    }
  }
  const bool too_small = size.columns < console::kColumns || hidden;
  const int columns = std::min(console::kColumns, size.columns);
  const int rows = std::min(model.Rows(), too_small ? size.rows - 1 : size.rows);
  const int pointer_column = model.Mouse().x / 8 + 1;
  const int pointer_row = model.Mouse().y / 8 + 1;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      console::Cell expected = model.At(column, row);
      if (model.MouseShown() && column == pointer_column && row == pointer_row) {
        expected.attr ^= kPointerMask;
      }
      const VTermScreenCell shown = terminal_->CellAt(column, row);
      const char32_t glyph = shown.chars[0] == 0 ? U' ' : static_cast<char32_t>(shown.chars[0]);
      Require(glyph == console::Cp437ToUnicode(expected.ch), "the terminal shows another glyph");
      Require(Rgb(terminal_->screen, shown.fg) ==
                  console::VgaColour(console::ForegroundOf(expected.attr)),
              "the terminal shows another foreground colour");
      Require(Rgb(terminal_->screen, shown.bg) ==
                  console::VgaColour(console::BackgroundOf(expected.attr)),
              "the terminal shows another background colour");
      Require((shown.attrs.blink != 0) == console::Blinks(expected.attr),
              "the terminal shows another blink");
    }
  }
  if (model.CursorColumn() <= columns && model.CursorRow() <= rows) {
    Require(terminal_->cursor_visible, "the text cursor is hidden on a shown cell");
    const VTermPos cursor = terminal_->Cursor();
    Require(cursor.col == model.CursorColumn() - 1 && cursor.row == model.CursorRow() - 1,
            "the text cursor stands elsewhere than the model's");
  } else {
    Require(!terminal_->cursor_visible, "the text cursor is shown off the model's screen");
  }
}

}  // namespace fuzz
