// A terminal emulated by libvterm: the bytes a program writes go in, its screen comes back cell by
// cell, with the cursor and the modes the program set. Positions are 1-based (column, row) from
// the top left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zkterm {

// The 24-bit colour of a PC text colour 0 to 15, written down from the published VGA palette.
std::uint32_t Vga(int colour);

// One cell of the emulated terminal as libvterm sees it.
struct ScreenCell {
  char32_t ch = U' ';        // first code point of the cell; blank for an empty cell
  std::uint32_t fg_rgb = 0;  // 0xRRGGBB, as set by the program (reverse not applied)
  std::uint32_t bg_rgb = 0;
  bool fg_default = false;  // no colour was set (the value is then libvterm's default)
  bool bg_default = false;
  bool blink = false;
  bool reverse = false;
  bool bold = false;

  // The colours the user sees, with reverse video applied.
  std::uint32_t shown_fg() const { return reverse ? bg_rgb : fg_rgb; }
  std::uint32_t shown_bg() const { return reverse ? fg_rgb : bg_rgb; }
};

class VirtualScreen {
 public:
  // What the terminal answers by itself (to status queries) goes to `reply`.
  VirtualScreen(int columns, int rows, std::function<void(std::string_view)> reply);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);

  int columns() const;
  int rows() const;
  ScreenCell Cell(int column, int row) const;
  std::string RowText(int row) const;  // UTF-8, trailing blanks trimmed
  std::string ScreenText() const;      // every row's text, each followed by '\n'
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;
  bool AltScreen() const;
  int MouseMode() const;  // VTERM_PROP_MOUSE_*: 0 none, 1 click, 2 drag, 3 any motion

 private:
  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace zkterm
