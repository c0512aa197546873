// The console and mouse operations that the programs call. They work on one program-wide
// emulated PC console (the model) and reach the user through the attached device.
//
// Rules the programs rely on:
// - Positions are 1-based (column, row) relative to the active window.
// - SetWindow and MoveCursor are ignored when the rectangle or the cell is not valid.
// - WriteText writes at the cursor in the current attribute; writing into the window's right
//   column moves the cursor to the next row at once, and moving below the window's last row
//   scrolls the window up by one row (new row blank in the current attribute).
// - SetTextColour: foreground := colour mod 16, blink := (colour & 0xFF) > 15, background kept.
// - ReadKey returns 0 and then the scan code for a key without a character.
// - ReadLine echoes, takes at most 126 characters on a line, handles Backspace and Esc, ignores
//   other control keys and keys without a character, writes a line end at Enter, and returns at
//   most `limit` characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/model.h"
#include "console/signals.h"

namespace console {

// Binds the program-wide console to a device and resets it to the start-up state (an 80-column
// screen of `rows` rows, blank, light grey on black, whole-screen window, cursor top left,
// mouse hidden, no keys). The device must outlive its use. Before the first Attach there is no
// screen, and the operations below must not be called.
void Attach(Device* device, int rows = 25);
// The program-wide model (tests read the screen back from it).
Model& Screen();

// Text literals of the programs are UTF-8 in the source; this gives their code page 437 bytes.
std::string FromUtf8(std::string_view utf8);

void SetTextMode(int mode);
void SetWindow(int left, int top, int right, int bottom);
void MoveCursor(int column, int row);
void ClearWindow();
void ClearToLineEnd();
void SetTextColour(int colour);
void WriteText(std::string_view cp437);
void WriteChar(std::uint8_t ch);
void WriteInt(long value, int width);
void WriteLineEnd();
std::uint8_t ReadKey();
bool KeyAvailable();
std::string ReadLine(std::size_t limit);

void MouseReset();
void MouseShow();
void MouseHide();
// Draws the model now (the programs need not call it; waits and the end of a run do).
void Present();

namespace detail {
// The program-wide model, built in place by each Attach (empty before the first).
extern std::optional<Model> g_model;
// Acts on the signals recorded: throws SignalHalt for a termination, stops for a stop request,
// takes the terminal again after a continue.
void ActOnSignals();
// Draws the pending frame and blocks at the device until something arrives; the program then
// reads afresh before it counts as idle again.
void WaitForMouse();

// One reading of the mouse driver, the one rule of every reading: a signal recorded is acted on
// first; a driver still settling after a change is read at once; one whose state the program has
// read long enough, with nothing queued, waits at the device before it is read, except for the
// reading of Y that completes a pair with X, which sees X's report in any case. The programs read
// the mouse dozens of times for each report, so the rule is in line, and the common readings
// (no signal, settling or not idle) cost a few loads and compares.
inline MouseState ReadDriver(MouseReading reading) {
  if (SignalsPending()) ActOnSignals();
  Model& model = *g_model;
  if (model.Settling()) return model.SettlingRead(reading);
  if (!model.ClosesPair(reading) && model.MouseIdle()) WaitForMouse();
  return model.ReadMouse(reading);
}
}  // namespace detail

inline std::uint8_t MouseButtons() {
  return detail::ReadDriver(MouseReading::kButtons).buttons;
}
inline std::uint16_t MouseX() {
  return detail::ReadDriver(MouseReading::kX).x;
}
inline std::uint16_t MouseY() {
  return detail::ReadDriver(MouseReading::kY).y;
}

}  // namespace console
