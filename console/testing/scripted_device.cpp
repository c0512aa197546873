// The scripted device: steps of keys and mouse reports, delivered one per wait.
#include "console/testing/scripted_device.h"

#include <string>
#include <utility>

#include "console/cp437.h"

namespace console {
namespace {

const char* WantedText(InputWanted wanted) {
  switch (wanted) {
    case InputWanted::kKey:
      return "input (key)";
    case InputWanted::kMouse:
      return "input (mouse)";
    case InputWanted::kAny:
      break;
  }
  return "input";
}

// The failure of a wait with nothing left to deliver, naming the wait and the cursor.
ScriptExhausted Exhausted(const Model& model, const std::string& waiting_for) {
  return ScriptExhausted(
      "program waits for " + waiting_for + " and the script is empty (cursor at column " +
      std::to_string(model.CursorColumn()) + ", row " + std::to_string(model.CursorRow()) + ")");
}

MouseReport MakeReport(MouseReport::Kind kind, int column, int row, int button) {
  MouseReport report;
  report.kind = kind;
  report.button = button;
  report.column = column;
  report.row = row;
  return report;
}

}  // namespace

ScriptedDevice& ScriptedDevice::Add(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedDevice& ScriptedDevice::Keys(std::string_view cp437) {
  Step step;
  for (const char ch : cp437) step.keys.push_back(KeyEvent{static_cast<std::uint8_t>(ch), false});
  return Add(std::move(step));
}

ScriptedDevice& ScriptedDevice::Text(std::string_view utf8) {
  return Keys(Utf8ToCp437(utf8));
}

ScriptedDevice& ScriptedDevice::ExtendedKey(std::uint8_t scan) {
  Step step;
  step.keys.push_back(KeyEvent{scan, true});
  return Add(std::move(step));
}

ScriptedDevice& ScriptedDevice::Report(const MouseReport& report) {
  return Reports({report});
}

ScriptedDevice& ScriptedDevice::Reports(const std::vector<MouseReport>& reports) {
  Step step;
  step.mouse = reports;
  return Add(std::move(step));
}

ScriptedDevice& ScriptedDevice::Input(const std::vector<KeyEvent>& keys,
                                      const std::vector<MouseReport>& mouse) {
  Step step;
  step.keys = keys;
  step.mouse = mouse;
  return Add(std::move(step));
}

ScriptedDevice& ScriptedDevice::MoveTo(int column, int row) {
  return Report(MakeReport(MouseReport::Kind::kMotion, column, row, 0));
}

ScriptedDevice& ScriptedDevice::Press(int column, int row, int button) {
  return Report(MakeReport(MouseReport::Kind::kPress, column, row, button));
}

ScriptedDevice& ScriptedDevice::Release(int column, int row, int button) {
  return Report(MakeReport(MouseReport::Kind::kRelease, column, row, button));
}

ScriptedDevice& ScriptedDevice::Click(int column, int row, int button) {
  return Reports({MakeReport(MouseReport::Kind::kPress, column, row, button),
                  MakeReport(MouseReport::Kind::kRelease, column, row, button)});
}

void ScriptedDevice::Deliver(const Step& step, Model& model) {
  for (const KeyEvent& key : step.keys) model.PushKey(key);
  for (const MouseReport& report : step.mouse) model.QueueMouse(report);
}

void ScriptedDevice::Present(const Model&) {
  ++presents_;
}

void ScriptedDevice::Wait(Model& model, InputWanted wanted) {
  ++waits_;
  last_wait_unread_ = false;
  Present(model);
  if (steps_.empty()) throw Exhausted(model, WantedText(wanted));
  const Step step = std::move(steps_.front());
  steps_.pop_front();
  Deliver(step, model);
}

bool ScriptedDevice::InputPending() {
  ++pending_checks_;
  return !steps_.empty() && !steps_.front().keys.empty();
}

// Steps without keys ahead of the next key step arrive as they would at a terminal (the mouse
// reports reach the model); the keys themselves stay unread.
void ScriptedDevice::WaitUnread(Model& model) {
  ++unread_waits_;
  last_wait_unread_ = true;
  Present(model);
  while (!steps_.empty() && steps_.front().keys.empty()) {
    Deliver(steps_.front(), model);
    steps_.pop_front();
  }
  if (steps_.empty()) throw Exhausted(model, "a key (without reading it)");
}

}  // namespace console
