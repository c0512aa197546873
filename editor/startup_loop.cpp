// The editor's spine: the layout question, the screen set-up, the main loop and the farewell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "editor/editor.h"

namespace editor {
namespace {

using console::FromUtf8;
using console::kLeftButton;
using console::kRightButton;

void WriteLine(const std::string& cp437) {
  console::WriteText(cp437);
  console::WriteLineEnd();
}

void WriteIntroduction() {
  WriteLine(TitleNotice());
  WriteLine("");
  WriteLine(FromUtf8("Auflösung wählen"));
  WriteLine("");
  WriteLine(FromUtf8("Hohe Auflösung (nur mit VGA fehlerfrei) oder niedriege Auflösung(auch"));
  WriteLine(FromUtf8("mit Hercules, CGA, EGA und natürlich VGA anzuzeigen"));
  WriteLine(FromUtf8(" [1] Hohe Auflösung     (80x50)"));
  WriteLine(FromUtf8(" [2] Niedrige Auflösung (80x25)"));
  WriteLine("");
  console::WriteText(FromUtf8("Ihre Wahl: "));
}

// Switches to the chosen layout: '1' is 80 x 50, '2' is 80 x 25.
void SetLayout(std::uint8_t answer) {
  if (answer == '1') {
    console::SetTextMode(console::kMode50);
    State.HighRes = 1;
    State.ScreenRows = 50;
  } else {
    console::SetTextMode(console::kMode25);
    State.HighRes = 0;
    State.ScreenRows = 25;
  }
}

void SetUpPen() {
  console::SetTextColour(kStartColour);
  State.PenSelector = 1;
  State.PenColour = kStartColour;
  State.PenGlyph = picture::PatternTable[1];
  State.PenPattern = 1;
}

// Left button alone on the canvas at the position taken for this turn.
bool PaintTest() {
  const std::uint16_t limit = BottomY();
  return console::MouseButtons() == kLeftButton && State.PaintX < kRightColumnX &&
         State.PaintY > 0 && State.PaintY < limit;
}

// Right button alone on the canvas; positions compared as signed numbers, each read afresh.
bool EraseTest() {
  const auto limit = static_cast<std::int16_t>(BottomY());
  return console::MouseButtons() == kRightButton &&
         static_cast<std::int16_t>(console::MouseY()) > 0 &&
         static_cast<std::int16_t>(console::MouseX()) < static_cast<std::int16_t>(kRightColumnX) &&
         static_cast<std::int16_t>(console::MouseY()) < limit;
}

// The quit field counts only when the mouse is still on it once the button is released.
void ConfirmQuit() {
  const std::uint16_t x = console::MouseX();
  const std::uint16_t y = console::MouseY();
  State.QuitRequested = x == kQuitX && y == 0;
}

// The readout's text of a position, "XXX:YYY" (each number as the console writes it with a
// width of 3: right-aligned, padded with spaces), remembered for the last position asked for.
std::string_view ReadoutText(std::uint16_t x, std::uint16_t y) {
  constexpr std::size_t kMostDigits = 5;  // of a 16-bit number
  static std::array<char, 2 * kMostDigits + 1> text{};
  static std::size_t length = 0;
  static std::optional<std::pair<std::uint16_t, std::uint16_t>> shown;
  if (shown == std::pair{x, y}) return {text.data(), length};
  length = 0;
  const auto append = [](std::uint16_t value) {
    std::array<char, kMostDigits> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value = static_cast<std::uint16_t>(value / 10);
    } while (value != 0);
    for (std::size_t pad = count; pad < 3; ++pad) text[length++] = ' ';
    while (count > 0) text[length++] = digits[--count];
  };
  append(x);
  text[length++] = ':';
  append(y);
  shown = std::pair{x, y};
  return {text.data(), length};
}

struct FieldAction {
  std::uint8_t buttons;
  std::uint16_t x;
  bool bottom_row;  // on the menu line rather than the status line
  void (*action)();
};

// Tests 3 to 9 of a turn, in their order; each waits for the release before its action.
constexpr FieldAction kFieldActions[] = {
    {kLeftButton, kColourX, false, NextColour},   {kRightButton, kColourX, false, PreviousColour},
    {kLeftButton, kPatternX, false, NextPattern}, {kRightButton, kPatternX, false, PreviousPattern},
    {kLeftButton, kSaveX, true, SavePicture},     {kLeftButton, kLoadX, true, LoadPicture},
    {kLeftButton, kQuitX, false, ConfirmQuit},
};

// Test `index` of kFieldActions: the whole button byte, then X, then Y, each a fresh reading,
// stopping at the first mismatch. Written out for each field, as the loop runs the tests after
// every reading of a motion.
template <std::size_t index>
void FieldTest() {
  constexpr FieldAction field = kFieldActions[index];
  if (console::MouseButtons() != field.buttons || console::MouseX() != field.x) return;
  if (console::MouseY() != (field.bottom_row ? BottomY() : 0)) return;
  WaitForRelease();
  field.action();
}

template <std::size_t... index>
void FieldTests(std::index_sequence<index...> /*fields*/) {
  (FieldTest<index>(), ...);
}

void LoopTurn() {
  PositionReadout();
  State.PaintX = console::MouseX();
  State.PaintY = console::MouseY();
  if (PaintTest()) PaintCell();
  if (EraseTest()) EraseCell();
  FieldTests(std::make_index_sequence<std::size(kFieldActions)>{});
}

}  // namespace

std::uint8_t UpperKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

std::uint16_t BottomY() {
  return console::MouseUnitsOfCell(State.ScreenRows);
}

std::string TitleNotice() {
  return FromUtf8("Zellkram " ZK_VERSION " - Bilder aus Textzeichen");
}

std::string StatusNotice() {
  std::string notice = " Zellkram V" ZK_VERSION;
  notice.resize(17, ' ');
  return notice;
}

// Shows the question for the screen layout and waits for "1" or "2"; every other key is ignored.
void AskLayout() {
  console::ClearWindow();
  WriteIntroduction();
  std::uint8_t answer = 0;
  do {
    answer = UpperKey(console::ReadKey());
  } while (answer != '1' && answer != '2');
  SetLayout(answer);
}

// Row 1, written from the cursor at the top-left cell, without a line end.
void WriteStatusLine() {
  console::WriteText(FromUtf8("[Q]uit   [F]arbe ändern  Farbe "));
  console::WriteInt(State.PenColour, 2);
  console::WriteText(FromUtf8("  [M]uster ändern  Muster "));
  console::WriteChar(State.PenGlyph);
  console::WriteText(StatusNotice());
}

void WriteMenuLine() {
  console::MoveCursor(1, State.ScreenRows);
  console::WriteText(FromUtf8("          [D]atei laden        [s]peichern    Aktuelle Datei:"));
}

// Mouse position in driver units in columns 1 to 7 of the menu line, in the colour last set. The
// loop writes it at every turn; its text is put together only when the position has changed.
// Where nothing but the cursor move touched the screen since the last readout, and the position
// and the colour are the same, its cells hold the text already: only the cursor goes back to
// where writing it left the cursor.
void PositionReadout() {
  struct Written {
    std::uint64_t generation = ~std::uint64_t{0};  // of the screen after the readout
    std::uint16_t x = 0, y = 0;
    std::uint8_t attr = 0;
    int end_column = 0;  // of the cursor after the text, counted from the readout's first cell
  };
  static Written written;
  console::Model& screen = console::Screen();
  const bool untouched = screen.Generation() == written.generation;
  screen.MoveCursor(1, State.ScreenRows);
  const std::uint64_t moved = screen.Generation();
  const int start_column = screen.CursorColumn();
  const int start_row = screen.CursorRow();
  const std::uint16_t x = console::MouseX();
  const std::uint16_t y = console::MouseY();
  if (untouched && written.end_column > 0 && moved == written.generation + 1 &&
      screen.Generation() == moved && x == written.x && y == written.y &&
      screen.Attribute() == written.attr) {
    screen.MoveCursor(written.end_column, State.ScreenRows);
  } else {
    console::WriteText(ReadoutText(x, y));
    written.x = x;
    written.y = y;
    written.attr = screen.Attribute();
    written.end_column =
        screen.CursorRow() == start_row ? screen.CursorColumn() - start_column + 1 : 0;
  }
  written.generation = screen.Generation();
}

void WaitForRelease() {
  while (console::MouseButtons() != 0) {
  }
}

void MainLoop() {
  do {
    LoopTurn();
  } while (!State.QuitRequested);
}

void ShutDown() {
  console::MouseHide();
  console::SetTextMode(console::kMode25);
  console::ClearWindow();
  console::SetTextColour(console::kLightGrey);
  console::WriteText(FromUtf8("Tschüß."));
  console::WriteLineEnd();
  console::WriteText(TitleNotice());
}

void Run() {
  State = EditorState{};
  AskLayout();
  State.Picture25.Clear();
  State.Picture50.Clear();
  SetUpPen();
  console::ClearWindow();
  WriteStatusLine();
  WriteMenuLine();
  console::MouseReset();
  console::MouseShow();
  MainLoop();
  ShutDown();
}

}  // namespace editor
