// Zellkram, the mouse-driven painter for the PC text screen: its program-wide state and actions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/console.h"
#include "picture/cell.h"

namespace editor {

// The pen's colour at the start.
inline constexpr std::uint8_t kStartColour = console::kLightGrey;

// Everything the editor keeps for the whole run. Run() resets it at its start.
struct EditorState {
  std::uint8_t ScreenRows = 0;  // 25 or 50 once the layout is chosen; 0 before
  std::uint8_t HighRes = 0;     // 1 in the 80 x 50 layout: painting and saving use Picture50
  picture::Picture25 Picture25{};
  picture::Picture50 Picture50{};
  std::uint8_t PenColour = kStartColour;
  std::uint8_t PenSelector = 1;
  std::uint8_t PenGlyph = 219;
  std::uint8_t PenPattern = 1;
  std::uint16_t PaintX = 0;  // mouse position taken near the top of each loop turn
  std::uint16_t PaintY = 0;
  bool QuitRequested = false;
  std::string PictureName;  // code page 437, at most 8 characters, without extension
  // The layout grid's bytes at the last save or load (all 0 before either): a picture that still
  // holds them is on disk, and a rescue would only add a copy.
  std::array<picture::CellCode, picture::Picture50::kBytes> Kept{};
};

inline EditorState State;

// Columns of the status line (row 1) and of the menu line (the bottom row), as WriteStatusLine
// and WriteMenuLine lay out their texts: the one-cell fields that a click selects, the pen's
// readouts and the picture name field.
inline constexpr int kQuitColumn = 2;             // the Q of "[Q]uit"
inline constexpr int kColourColumn = 11;          // the F of "[F]arbe ändern"
inline constexpr int kColourReadoutColumn = 26;   // "Farbe" and the colour number
inline constexpr int kPatternColumn = 37;         // the M of "[M]uster ändern"
inline constexpr int kPatternReadoutColumn = 53;  // "Muster" and the pattern's glyph
inline constexpr int kLoadColumn = 12;            // the D of "[D]atei laden"
inline constexpr int kSaveColumn = 33;            // the s of "[s]peichern"
inline constexpr int kNameFieldLeft = 63;
inline constexpr int kNameFieldRight = 75;

// Mouse X of the one-cell fields; their Y is 0 on the status line and BottomY() on the menu line.
inline constexpr std::uint16_t kQuitX = console::MouseUnitsOfCell(kQuitColumn);
inline constexpr std::uint16_t kColourX = console::MouseUnitsOfCell(kColourColumn);
inline constexpr std::uint16_t kPatternX = console::MouseUnitsOfCell(kPatternColumn);
inline constexpr std::uint16_t kLoadX = console::MouseUnitsOfCell(kLoadColumn);
inline constexpr std::uint16_t kSaveX = console::MouseUnitsOfCell(kSaveColumn);
// Column 80, which is never painted.
inline constexpr std::uint16_t kRightColumnX =
    console::MouseUnitsOfCell(picture::kLastCanvasColumn + 1);

// The grid of the chosen layout (Picture50 when HighRes is 1, else Picture25): the one that
// painting, erasing, saving, the canvas redraw and the rescue use.
std::span<picture::CellCode> LayoutBytes();
picture::CellCode& LayoutCell(int column, int row);

// Upper case for a to z only, as the layout and conversion questions compare keys.
std::uint8_t UpperKey(std::uint8_t key);

// Mouse Y of the menu line, the bottom row of the chosen layout.
std::uint16_t BottomY();

// The whole program: layout question, main loop, farewell.
void Run();

// Start-up and main loop.
void AskLayout();
void WriteStatusLine();
void WriteMenuLine();
void PositionReadout();
void WaitForRelease();
void MainLoop();
void ShutDown();

// Drawing tools and the status line.
void PaintCell();
void EraseCell();
void NextColour();
void PreviousColour();
void NextPattern();
void PreviousPattern();

// Picture name field and saving.
void ReadNameField();
void ShowPictureName();
void SavePicture();

// Loading, import and redraw.
void LoadPicture();
void ImportPicture25();
void DoubleRows();
void RedrawCanvas();

// Writes the picture in memory to a new rescue file after an abnormal end (in the current
// directory, else in $HOME, $TMPDIR, /tmp or /dev/shm); returns the line for standard error that
// names it ("" when there is nothing to rescue: no layout yet, an empty picture, or one that is
// as it was last saved or loaded). Never throws.
std::string Rescue();
// The layout grid as it is now is on disk (just saved or loaded): kept as the rescue's measure.
void KeepLayoutGrid();

// The maker's notices: the title line, which opens the layout question and ends the farewell, and
// the one on the status line.
std::string TitleNotice();
std::string StatusNotice();  // exactly 17 characters, beginning with a blank

}  // namespace editor
