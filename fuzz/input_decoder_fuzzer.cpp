// Fuzzes the terminal input decoder: any bytes, split into reads at any times.
//
// Checks that decoding never crashes, keeps its pending input bounded, gives the same events
// whether the bytes arrive at once or one by one without a pause, and only produces events that
// the console model accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "console/input_decoder.h"
#include "console/model.h"

namespace {

// Stops the run with a crash that libFuzzer reports, when an expectation fails.
void Require(bool condition) {
  if (!condition) std::abort();
}

console::InputEvents AllAtOnce(std::string_view bytes) {
  console::InputDecoder decoder;
  console::InputEvents events;
  decoder.Feed(bytes, 0, events);
  decoder.Flush(events);
  return events;
}

console::InputEvents OneByOne(std::string_view bytes) {
  console::InputDecoder decoder;
  console::InputEvents events;
  for (std::size_t at = 0; at < bytes.size(); ++at) decoder.Feed(bytes.substr(at, 1), 0, events);
  decoder.Flush(events);
  return events;
}

// Reads split by the first byte of each chunk: its low 4 bits the length, its high bits the
// time since the last read in units of 8 ms, so that pauses fall anywhere.
void InChunks(std::string_view data, console::Model& model) {
  console::InputDecoder decoder;
  console::InputEvents events;
  std::int64_t now = 0;
  while (!data.empty()) {
    const auto control = static_cast<std::uint8_t>(data.front());
    data.remove_prefix(1);
    now += (control >> 4) * 8;
    const std::size_t length = std::min<std::size_t>(control & 0x0F, data.size());
    decoder.Feed(data.substr(0, length), now, events);
    data.remove_prefix(length);
    if (const auto deadline = decoder.Deadline()) Require(*deadline > now - 1000);
    Require(decoder.PendingBytes() <= console::InputDecoder::kMaxSequenceBytes);
    Require(decoder.NeedsMore() == decoder.Deadline().has_value());
  }
  decoder.Timeout(now + console::InputDecoder::kEscapeWaitMs, events);
  Require(!decoder.NeedsMore());
  for (const console::InputEvent& event : events) {
    if (const auto* key = std::get_if<console::KeyEvent>(&event)) {
      model.PushKey(*key);
    } else {
      const auto& report = std::get<console::MouseReport>(event);
      Require(report.button >= -1 && report.button <= 3);
      model.QueueMouse(report);
      model.ReadMouse();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Require(AllAtOnce(bytes) == OneByOne(bytes));
  console::Model model(25);
  InChunks(bytes, model);
  const console::MouseState mouse = model.Mouse();
  Require(mouse.x <= 79 * 8 && mouse.y <= 24 * 8);
  return 0;
}
