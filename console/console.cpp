// The program-wide console: one model, one attached device, and the operations that wait.
#include "console/console.h"

#include <optional>
#include <stdexcept>

#include "console/cp437.h"
#include "console/halts.h"
#include "console/signals.h"

namespace console {
namespace {

using detail::g_model;

Device* g_device = nullptr;
int g_key_idle_checks = 0;  // KeyAvailable calls in a row that found no key

// The longest line ReadLine takes; further characters are ignored until Enter.
constexpr std::size_t kLineCapacity = 126;

Device& TheDevice() {
  if (g_device == nullptr) throw std::logic_error("console: no device attached");
  return *g_device;
}

// Acts on the signals recorded since the last check: raises SignalHalt for a terminating one; a
// stop request gives the terminal back and stops, a continue takes it again and draws the whole
// screen anew.
void CheckSignals() {
  if (!SignalsPending()) return;  // the common case, at every reading of the mouse
  for (;;) {
    if (const int signal_number = TakeTermination()) throw SignalHalt{signal_number};
    if (const int stop = TakeStopRequest()) {
      if (g_device != nullptr) g_device->Suspend(stop);
      continue;
    }
    if (TakeContinued()) {
      if (g_device != nullptr) g_device->Resume();
      continue;
    }
    return;
  }
}

// Blocks at the device until it delivers input (or a signal or a resize arrives).
void WaitAtDevice(InputWanted wanted) {
  TheDevice().Wait(*g_model, wanted);
  CheckSignals();
}

// Removes the last character of a line being read, from the line and from the screen.
void EraseLast(std::string& line) {
  line.pop_back();
  g_model->EraseBack();
}

}  // namespace

void Attach(Device* device, int rows) {
  g_device = device;
  g_model.emplace(rows);
  g_key_idle_checks = 0;
}

Model& Screen() {
  return *g_model;
}

std::string FromUtf8(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

void SetTextMode(int mode) {
  g_model->SetTextMode(mode);
}
void SetWindow(int left, int top, int right, int bottom) {
  g_model->SetWindow(left, top, right, bottom);
}
void MoveCursor(int column, int row) {
  g_model->MoveCursor(column, row);
}
void ClearWindow() {
  g_model->ClearWindow();
}
void ClearToLineEnd() {
  g_model->ClearToLineEnd();
}
void SetTextColour(int colour) {
  g_model->SetTextColour(colour);
}
void WriteText(std::string_view cp437) {
  g_model->WriteText(cp437);
}
void WriteChar(std::uint8_t ch) {
  g_model->WriteChar(ch);
}
void WriteInt(long value, int width) {
  g_model->WriteInt(value, width);
}
void WriteLineEnd() {
  g_model->WriteLineEnd();
}

std::uint8_t ReadKey() {
  CheckSignals();
  while (!g_model->HasKey()) {
    WaitAtDevice(InputWanted::kKey);
    g_model->SkipQueuedMouse();
  }
  g_key_idle_checks = 0;
  return g_model->PopKey();
}

// Tests for a key without taking it: one in the buffer, or input not yet read at the device
// (which then stays there). A long run of negative answers blocks at the device first, so that
// a loop around this call does not spin. A run starts by drawing the screen: a program that asks
// for a key waits for the user, who should see at once what it has drawn. Only the first test of
// a run asks the device; the rest of the run looks at the buffer alone and takes no time, and the
// blocking wait that ends the run sees input the moment it arrives.
bool KeyAvailable() {
  CheckSignals();
  const bool run_starts = g_key_idle_checks == 0;
  if (run_starts) Present();
  if (g_model->HasKey() || (run_starts && TheDevice().InputPending())) {
    g_key_idle_checks = 0;
    return true;
  }
  if (++g_key_idle_checks < kKeyIdleChecks) return false;
  g_key_idle_checks = 0;
  TheDevice().WaitUnread(*g_model);
  CheckSignals();
  return g_model->HasKey() || TheDevice().InputPending();
}

// Line input with echo: Backspace and Esc edit, other control keys and keys without a character
// are ignored, Enter ends the line with a line end.
std::string ReadLine(std::size_t limit) {
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // the scan code of a key without a character
    } else if (key == kKeyEnter) {
      g_model->WriteLineEnd();
      break;
    } else if (key == kKeyBackspace) {
      if (!line.empty()) EraseLast(line);
    } else if (key == kKeyEscape) {
      while (!line.empty()) EraseLast(line);
    } else if (key >= 32 && line.size() < kLineCapacity) {
      line.push_back(static_cast<char>(key));
      g_model->WriteChar(key);
    }
  }
  if (line.size() > limit) line.resize(limit);
  return line;
}

void MouseReset() {
  g_model->MouseReset();
}
void MouseShow() {
  g_model->MouseShow();
}
void MouseHide() {
  g_model->MouseHide();
}
namespace detail {

std::optional<Model> g_model;

void ActOnSignals() {
  CheckSignals();
}

// A wait that brought no mouse change (a key, a signal) gives the program a fresh run of
// readings before the next.
void WaitForMouse() {
  WaitAtDevice(InputWanted::kMouse);
  g_model->MouseWaited();
}

}  // namespace detail

void Present() {
  if (g_device != nullptr) g_device->Present(*g_model);
}

}  // namespace console
