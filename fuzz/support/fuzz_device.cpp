/*
 * Turns a recorded terminal session into scripted console input and checks the console model as
 * that input is consumed. The reads are decoded up front into one step each, and the device later
 * compares the steps still left with the starting number to learn which recorded size changes are
 * due. Each presented model passes the model check before it is drawn on the mirror, while the
 * costlier comparison with the mirror runs on some frames only.
 */
#include "fuzz/support/fuzz_device.h"

#include <cstdint>
#include <variant>

#include "console/input_decoder.h"
#include "fuzz/support/require.h"

namespace fuzz {

std::vector<DecodedRead> DecodeRecording(std::string_view recording, bool slash_free) {
  std::vector<DecodedRead> decoded;
  // One decoder serves all reads, so a sequence cut by an immediate next read is completed there.
  console::InputDecoder decoder;
  std::int64_t now = 0;
  for (const TerminalRead& read : SplitRecording(recording)) {
    console::InputEvents events;
    decoder.Feed(read.bytes, now, events);
    now += 1;
    // The clock moves past the escape wait before the timeout, which settles a lone ESC instead of
    // joining it to the next read.
    if (read.pause_after || read.resize_after) {
      now += console::InputDecoder::kEscapeWaitMs;
      decoder.Timeout(now, events);
    }
    // A read without events still gets an entry, because a recorded size change often stands
    // alone.
    DecodedRead& out = decoded.emplace_back();
    out.resize_after = read.resize_after;
    for (const console::InputEvent& event : events) {
      if (const auto* key = std::get_if<console::KeyEvent>(&event)) {
        console::KeyEvent typed = *key;
        if (slash_free && !typed.extended && typed.code == '/') typed.code = '_';
        out.keys.push_back(typed);
      } else {
        out.mouse.push_back(std::get<console::MouseReport>(event));
      }
    }
  }
  return decoded;
}

FuzzDevice::FuzzDevice(const std::vector<DecodedRead>& reads) {
  for (const DecodedRead& read : reads) {
    Input(read.keys, read.mouse);
    resizes_.push_back(read.resize_after);
  }
  // Taken after all input is queued, as the base for counting delivered steps.
  steps_ = StepsLeft();
}

void FuzzDevice::Present(const console::Model& model) {
  ScriptedDevice::Present(model);
  CheckModel(model);
  const std::size_t delivered = steps_ - StepsLeft();
  bool resized = false;
  // Entry i of the size changes belongs to step i, so each is applied once, in order, even when
  // several steps passed between two frames.
  for (; resizes_applied_ < delivered; ++resizes_applied_) {
    if (const auto& size = resizes_[resizes_applied_]) {
      mirror_.Resize(*size);
      resized = true;
    }
  }
  mirror_.Show(model);
  // The short circuit leaves a resized frame out of the count.
  if (resized || ++frames_ % kFramesPerCheck == 0) mirror_.Check(model);
}

void FuzzDevice::CheckTerminal(const console::Model& model) {
  CheckModel(model);
  mirror_.Show(model);
  mirror_.Check(model);
}

void CheckModel(const console::Model& model) {
  const int rows = model.Rows();
  Require(rows == 25 || rows == 50, "the screen has 25 or 50 rows");
  Require(model.WindowLeft() >= 1 && model.WindowLeft() <= model.WindowRight() &&
              model.WindowRight() <= console::kColumns,
          "the window's columns lie on the screen");
  Require(model.WindowTop() >= 1 && model.WindowTop() <= model.WindowBottom() &&
              model.WindowBottom() <= rows,
          "the window's rows lie on the screen");
  Require(model.CursorColumn() >= model.WindowLeft() &&
              model.CursorColumn() <= model.WindowRight() &&
              model.CursorRow() >= model.WindowTop() && model.CursorRow() <= model.WindowBottom(),
          "the cursor stands in the window");
  const console::MouseState mouse = model.Mouse();
  // Pointer positions are in units of 8 per cell: with 25 rows, y runs from 0 to 192.
  Require(mouse.x % 8 == 0 && mouse.y % 8 == 0 && mouse.x <= (console::kColumns - 1) * 8 &&
              mouse.y <= (rows - 1) * 8,
          "the pointer stands on a cell of the screen");
}

}  // namespace fuzz
