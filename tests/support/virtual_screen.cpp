/*
 * Runs a byte stream through libvterm and lets a test read back the resulting screen. Feed hands
 * bytes to the parser, which updates libvterm's cell grid and calls back into Terminal, where the
 * cursor and the modes are kept as they change. Cell reads the grid directly, and RowText and
 * ScreenText are built on it. Callers count from 1 with the column first, libvterm from 0 with the
 * row first, so positions are converted at this border.
 */
#include "tests/support/virtual_screen.h"

#include <vterm.h>

#include <array>
#include <utility>

namespace zkterm {

namespace {

// In PC order bit 0 is blue and bit 2 red, so 1 is blue and 4 red, the reverse of the ANSI
// numbering.
constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// UTF-8 written here rather than taken from the console, so that the read-back does not share a
// fault with the programs' output.
void AppendUtf8(std::string& out, char32_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // U+2588 takes this branch and becomes E2 96 88.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The conversion rewrites the colour in place, so it is taken by value and the caller's keeps its
// default-colour flags.
std::uint32_t ToRgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
         std::uint32_t{colour.rgb.blue};
}

}  // namespace

// The mask drops the bits above the low four: 20 gives entry 4, 0xAA0000.
std::uint32_t Vga(int colour) {
  return kVgaPalette.at(static_cast<std::size_t>(colour & 15));
}

struct VirtualScreen::Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  // libvterm keeps a pointer to this table, so it has to live as long as the terminal does.
  VTermScreenCallbacks callbacks{};
  std::function<void(std::string_view)> reply;
  int columns = 0;
  int rows = 0;
  VTermPos cursor{0, 0};
  bool cursor_visible = true;
  bool alt_screen = false;
  int mouse_mode = 0;

  static int OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<Terminal*>(user)->cursor = pos;
    return 1;
  }
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    // The property decides which member of the value union is valid, so each is read only under
    // its own property.
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen = value->boolean != 0;
    if (prop == VTERM_PROP_MOUSE) self->mouse_mode = value->number;
    return 1;
  }
  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (self->reply) self->reply(std::string_view(bytes, length));
  }
};

VirtualScreen::VirtualScreen(int columns, int rows, std::function<void(std::string_view)> reply)
    : terminal_(std::make_unique<Terminal>()) {
  Terminal& t = *terminal_;
  t.reply = std::move(reply);
  t.columns = columns;
  t.rows = rows;
  t.vt = vterm_new(rows, columns);
  // Without this, bytes from 0x80 up would not be decoded as UTF-8.
  vterm_set_utf8(t.vt, 1);
  vterm_output_set_callback(t.vt, &Terminal::OnOutput, &t);
  t.screen = vterm_obtain_screen(t.vt);
  t.callbacks.movecursor = &Terminal::OnMoveCursor;
  t.callbacks.settermprop = &Terminal::OnTermProp;
  // Set before the reset, so that the state the reset reports already reaches the callbacks.
  vterm_screen_set_callbacks(t.screen, &t.callbacks, &t);
  // Without an alternate buffer libvterm refuses the switch, and AltScreen would stay false.
  vterm_screen_enable_altscreen(t.screen, 1);
  vterm_screen_reset(t.screen, 1);
}

VirtualScreen::~VirtualScreen() {
  vterm_free(terminal_->vt);
}

void VirtualScreen::Feed(std::string_view bytes) {
  // The parser keeps its state between calls, so an escape sequence may be split over two Feeds.
  vterm_input_write(terminal_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(terminal_->screen);
}

void VirtualScreen::Resize(int columns, int rows) {
  vterm_set_size(terminal_->vt, rows, columns);
  terminal_->columns = columns;
  terminal_->rows = rows;
}

int VirtualScreen::columns() const {
  return terminal_->columns;
}
int VirtualScreen::rows() const {
  return terminal_->rows;
}

ScreenCell VirtualScreen::Cell(int column, int row) const {
  ScreenCell cell;
  VTermScreenCell raw{};
  const VTermScreen* screen = terminal_->screen;
  // A position off the grid gives the default blank cell, with both default-colour flags false.
  if (vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &raw) == 0) return cell;
  const std::uint32_t ch = raw.chars[0];
  // libvterm marks an empty cell with 0 and the right half of a double-width character with all
  // ones; both read as a blank.
  cell.ch = (ch == 0 || ch == 0xFFFFFFFFu) ? U' ' : static_cast<char32_t>(ch);
  cell.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&raw.fg);
  cell.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  cell.fg_rgb = ToRgb(screen, raw.fg);
  cell.bg_rgb = ToRgb(screen, raw.bg);
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  cell.bold = raw.attrs.bold != 0;
  return cell;
}

std::string VirtualScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= terminal_->columns; ++column) {
    AppendUtf8(text, Cell(column, row).ch);
  }
  // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string VirtualScreen::ScreenText() const {
  std::string text;
  for (int row = 1; row <= terminal_->rows; ++row) text += RowText(row) + "\n";
  return text;
}

int VirtualScreen::CursorColumn() const {
  return terminal_->cursor.col + 1;
}
int VirtualScreen::CursorRow() const {
  return terminal_->cursor.row + 1;
}
bool VirtualScreen::CursorVisible() const {
  return terminal_->cursor_visible;
}
bool VirtualScreen::AltScreen() const {
  return terminal_->alt_screen;
}
int VirtualScreen::MouseMode() const {
  return terminal_->mouse_mode;
}

}  // namespace zkterm
