// The reference for the editor's output: the editor's own program logic, input decoding and
// waits, with every frame drawn by ncurses instead of the editor's renderer. So both draw the
// same cells with the same changes at the same moments, and only the bytes on the wire differ.
// Colours are the 16 colours 0 to 15 of the terminal, as an ncurses program sets them with
// colour pairs; the blink bit is A_BLINK; the mouse cursor is the cell under it with its
// attribute inverted, as in the editor.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <exception>
#include <stdexcept>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal_device.h"
#include "editor/editor.h"

namespace {

// ANSI colour number of each of the eight PC base colours (PC 1 is blue, ANSI 1 red).
constexpr std::array<short, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kMouseCursorMask = 0x77;

int g_resize_pipe = -1;

void OnResize(int) {
  const char byte = SIGWINCH;
  if (::write(g_resize_pipe, &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

// Colour pair of a PC attribute: one pair for each background 0-7 and foreground 0-15.
short PairOf(std::uint8_t attr) {
  return static_cast<short>(1 + console::BackgroundOf(attr) * 16 + console::ForegroundOf(attr));
}

class NcursesTerminal final : public console::TerminalDevice {
 public:
  explicit NcursesTerminal(int fd)
      : TerminalDevice(fd, fd, true,
                       console::TerminalProfile{.colours = console::ColourMode::kAnsi16}),
        fd_(fd) {}

  // After Start: ncurses takes over the output; the terminal is already in raw mode.
  void StartNcurses() {
    out_ = std::fopen("/dev/tty", "w");
    in_ = std::fopen("/dev/tty", "r");
    screen_ = newterm(nullptr, out_, in_);
    if (screen_ == nullptr) throw std::runtime_error("ncurses: newterm failed");
    nonl();
    noecho();
    typeahead(-1);  // every refresh goes out whole, as the editor's frames do
    start_color();
    for (std::size_t bg = 0; bg < 8; ++bg) {
      for (std::size_t fg = 0; fg < 16; ++fg) {
        const auto attr = console::AttributeOf(static_cast<int>(fg), static_cast<int>(bg), false);
        init_pair(PairOf(attr), static_cast<short>(kAnsiOfPc[fg & 7] + static_cast<int>(fg & 8)),
                  kAnsiOfPc[bg]);
      }
    }
    curs_set(1);
    getmaxyx(stdscr, rows_, columns_);
  }

  void EndNcurses() {
    if (screen_ == nullptr) return;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

  void Present(const console::Model& model) override {
    FollowTerminalSize();
    if (model.Rows() != model_rows_) {
      erase();
      model_rows_ = model.Rows();
      for (Shown& cell : shown_) cell.known = false;
    }
    int pointer_column = 0, pointer_row = 0;
    if (model.MouseShown()) {
      pointer_column = model.Mouse().x / 8 + 1;
      pointer_row = model.Mouse().y / 8 + 1;
    }
    for (int row = 1; row <= std::min(model.Rows(), rows_); ++row) {
      for (int column = 1; column <= std::min(console::kColumns, columns_); ++column) {
        console::Cell cell = model.At(column, row);
        if (column == pointer_column && row == pointer_row) cell.attr ^= kMouseCursorMask;
        Shown& shown = shown_[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)];
        if (shown.known && shown.cell == cell) continue;
        DrawCell(column, row, cell);
        shown = Shown{cell, true};
      }
    }
    move(model.CursorRow() - 1, model.CursorColumn() - 1);
    refresh();
  }

 private:
  struct Shown {
    console::Cell cell;
    bool known = false;
  };

  static void DrawCell(int column, int row, const console::Cell& cell) {
    const std::array<wchar_t, 2> text = {static_cast<wchar_t>(console::Cp437ToUnicode(cell.ch)),
                                         L'\0'};
    cchar_t shown{};
    const attr_t blink = console::Blinks(cell.attr) ? A_BLINK : A_NORMAL;
    setcchar(&shown, text.data(), blink, PairOf(cell.attr), nullptr);
    mvadd_wch(row - 1, column - 1, &shown);
  }

  // A terminal of another size is taken on at once and drawn anew in full.
  void FollowTerminalSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_row == rows_ && size.ws_col == columns_) return;
    rows_ = size.ws_row;
    columns_ = size.ws_col;
    resizeterm(rows_, columns_);
    clearok(curscr, TRUE);
    for (Shown& cell : shown_) cell.known = false;
  }

  int fd_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
  int model_rows_ = 0;
  std::array<Shown, console::kColumns * console::kMaxRows> shown_{};
};

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "ncurses_editor: no terminal\n");
    return 1;
  }
  std::array<int, 2> pipe_fds{-1, -1};
  if (::pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  g_resize_pipe = pipe_fds[1];
  NcursesTerminal device(fd);
  device.SetSignalPipe(pipe_fds[0]);
  int exit_code = 0;
  try {
    device.Start();
    device.StartNcurses();
    ::signal(SIGWINCH, OnResize);  // after ncurses, which would otherwise take it
    console::Attach(&device, 25);
    editor::Run();
    device.EndNcurses();
    device.Finish(console::Screen());
  } catch (const std::exception& failure) {
    device.EndNcurses();
    device.Restore();
    std::fprintf(stderr, "ncurses_editor: %s\n", failure.what());
    exit_code = 70;
  } catch (...) {
    device.EndNcurses();
    device.Restore();
    std::fprintf(stderr, "ncurses_editor: ended abnormally\n");
    exit_code = 70;
  }
  console::Attach(nullptr, 25);
  return exit_code;
}
