// Fuzzes the line editor (console::ReadLine) and the editor's name field (editor::ReadNameField)
// with arbitrary key streams. The input's first bytes set the scene:
//
//   mode byte    bit 0: the name field rather than ReadLine; bit 1: 50 rows rather than 25
//   ReadLine only: the limit, the window's left, top, right and bottom, the cursor's column and
//                row in the window, and the text colour (one byte each)
//
// the rest is a recorded terminal session (support/recording.h), mouse reports and all.
//
// Checks, besides crashes and sanitizer reports:
// - at every wait, the console model's rules and the terminal drawn from it (support/
//   fuzz_device.h);
// - no cell outside the active window (for the name field: outside its 13 cells) changes;
// - the line returned is the one that the keys make, as a plain model of line editing says:
//   characters from 32 on are taken up to 126, Backspace takes the last back, Esc all of them,
//   other control keys and keys without a character are ignored, Enter ends; keys beyond the
//   keyboard buffer's 4096 codes per read are lost; the result is cut to the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/halts.h"
#include "console/model.h"
#include "editor/editor.h"
#include "fuzz/support/fuzz_device.h"
#include "fuzz/support/require.h"
#include "tests/support/scoped_attach.h"

namespace {

using fuzz::Require;

constexpr std::size_t kLineCapacity = 126;
constexpr std::size_t kNameLength = 8;

std::uint8_t Take(std::string_view& input) {
  if (input.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(input.front());
  input.remove_prefix(1);
  return byte;
}

// The line that the keys of the reads give, read by read as the console delivers them;
// nothing when no Enter comes.
std::optional<std::string> ExpectedLine(const std::vector<fuzz::DecodedRead>& reads,
                                        std::size_t limit) {
  std::string line;
  for (const fuzz::DecodedRead& read : reads) {
    std::deque<std::uint8_t> buffer;
    for (const console::KeyEvent& key : read.keys) {
      const bool two_codes = key.extended || key.code == 0;
      if (buffer.size() + (two_codes ? 2 : 1) > console::kMaxKeysWaiting) continue;
      buffer.push_back(two_codes ? 0 : key.code);
      if (two_codes) buffer.push_back(key.code);
    }
    while (!buffer.empty()) {
      const std::uint8_t key = buffer.front();
      buffer.pop_front();
      if (key == 0) {
        buffer.pop_front();
      } else if (key == 13) {
        line.resize(std::min(line.size(), limit));
        return line;
      } else if (key == 8) {
        if (!line.empty()) line.pop_back();
      } else if (key == 27) {
        line.clear();
      } else if (key >= 32 && line.size() < kLineCapacity) {
        line.push_back(static_cast<char>(key));
      }
    }
  }
  return std::nullopt;
}

// Fills the screen with varied characters, a colour to each row, so that any change outside the
// window shows.
void FillScreen(int rows) {
  for (int row = 1; row <= rows; ++row) {
    console::SetTextColour(row * 3);
    for (int column = 1; column <= console::kColumns; ++column) {
      if (row == rows && column == console::kColumns) break;  // a write there would scroll
      console::MoveCursor(column, row);
      console::WriteChar(static_cast<std::uint8_t>(column * 7 + row * 13));
    }
  }
}

struct Area {
  int left, top, right, bottom;
};

void CheckOutsideUnchanged(const console::Model& before, const Area& area) {
  const console::Model& now = console::Screen();
  for (int row = 1; row <= now.Rows(); ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      if (column >= area.left && column <= area.right && row >= area.top && row <= area.bottom) {
        continue;
      }
      Require(now.At(column, row) == before.At(column, row), "a cell outside the window changed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t mode = Take(input);
  const bool name_field = (mode & 1) != 0;
  const int rows = (mode & 2) != 0 ? 50 : 25;
  std::size_t limit = kNameLength;
  std::uint8_t scene[7] = {};
  if (!name_field) {
    limit = Take(input);
    for (std::uint8_t& byte : scene) byte = Take(input);
  }
  const std::vector<fuzz::DecodedRead> reads = fuzz::DecodeRecording(input, false);

  fuzz::FuzzDevice device(reads);
  const zktest::ScopedAttach attached(device, rows);
  console::SetTextMode(rows == 50 ? console::kMode50 : console::kMode25);
  FillScreen(rows);
  Area area{editor::kNameFieldLeft, rows, editor::kNameFieldRight, rows};
  if (!name_field) {
    console::SetWindow(scene[0] % 80 + 1, scene[1] % rows + 1, scene[2] % 80 + 1,
                       scene[3] % rows + 1);
    console::MoveCursor(scene[4] % 80 + 1, scene[5] % rows + 1);
    console::SetTextColour(scene[6]);
    const console::Model& model = console::Screen();
    area = Area{model.WindowLeft(), model.WindowTop(), model.WindowRight(), model.WindowBottom()};
  }
  const console::Model before = console::Screen();

  std::optional<std::string> line;
  try {
    if (name_field) {
      editor::State = editor::EditorState{};
      editor::State.ScreenRows = static_cast<std::uint8_t>(rows);
      editor::ReadNameField();
      line = editor::State.PictureName;
    } else {
      line = console::ReadLine(limit);
    }
  } catch (const console::ScriptExhausted&) {
    Require(device.StepsLeft() == 0, "the line ends only when the script does");
  }
  device.CheckTerminal(console::Screen());
  CheckOutsideUnchanged(before, area);
  Require(line == ExpectedLine(reads, limit), "the line is the one that the keys make");
  return 0;
}
